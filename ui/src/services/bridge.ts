// The one way to the native side: the host's invoke bridge, installed into
// the page by the host before any script of ours runs.

export type CommandArgs = Record<string, unknown>;

interface ZarvoBridge {
  invoke(command: string, args: CommandArgs): Promise<unknown>;
}

declare global {
  interface Window {
    __ZARVO__?: ZarvoBridge;
  }
}

/** Calls a native command (or a host service) and returns its promise unchanged. */
export function invokeCommand<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  const bridge = window.__ZARVO__;
  if (!bridge) return Promise.reject("The Zarvo window is not available.");
  return bridge.invoke(command, args) as Promise<T>;
}
