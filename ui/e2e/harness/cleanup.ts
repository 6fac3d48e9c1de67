// What the harness leaves behind, undone after each test file (setup.ts
// runs cleanUp from an afterAll hook), newest first: apps still running are
// quit, then their folders and scratch folders are removed.

type Task = () => void | Promise<void>;
const tasks: Task[] = [];

export function onCleanup(task: Task): void {
  tasks.push(task);
}

export async function cleanUp(): Promise<void> {
  while (tasks.length > 0) {
    const task = tasks.pop()!;
    try {
      await task();
    } catch (error) {
      console.error("cleanup failed:", error);
    }
  }
}
