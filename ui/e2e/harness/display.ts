// A virtual X display of its own (Xvfb) for each window, so that its input
// never meets the windows of tests running beside it.
//
//   const display = await startDisplay(scale?)   display.name is ":N"; a
//                                   screen `scale` times as large for a
//                                   window run at GDK_SCALE `scale`
//   await display.stop()
//
// Stopped by its own process id, and after the test file in any case.

import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";

import { onCleanup } from "./cleanup";

const XVFB = "/usr/bin/Xvfb";

export interface Display {
  name: string;
  stop(): Promise<void>;
}

function exited(child: ChildProcess): Promise<void> {
  return child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : new Promise((resolve) => child.once("exit", () => resolve()));
}

export async function startDisplay(scale = 1): Promise<Display> {
  if (!existsSync(XVFB)) throw new Error(`${XVFB} is missing (Debian package xvfb)`);
  // The whole window stays on the screen, so the pointer can reach all of it.
  const screen = `${1280 * scale}x${1024 * scale}x24`;
  // Xvfb picks a free display number and writes it to descriptor 3.
  const server = spawn(XVFB, ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const number = await new Promise<string>((resolve, reject) => {
    let text = "";
    let errors = "";
    server.stderr!.on("data", (chunk: Buffer) => (errors += chunk.toString()));
    server.stdio[3]!.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    server.once("exit", () => reject(new Error(`Xvfb ended at start:\n${errors.slice(-2000)}`)));
    server.once("error", reject);
  });
  let stopped = false;
  const stop = async () => {
    if (stopped) return;
    stopped = true;
    server.kill("SIGTERM");
    await exited(server);
  };
  onCleanup(stop);
  return { name: `:${number}`, stop };
}
