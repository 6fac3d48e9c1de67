// WebKitWebDriver in a private D-Bus session, for app.ts (tests use app.ts).
//
//   const driver = await startDriver({ env, keyring, fileManagerLog, logFile })
//   driver.port                  the driver's HTTP port on 127.0.0.1
//   driver.pid                   the driver's own process id
//   await driver.stop()          ends the driver and whatever it started
//
// The driver runs under `dbus-run-session`, so the program it starts gets a
// session bus of its own: optionally with an unlocked gnome-keyring (the
// Secret Service) and a stand-in file manager that records ShowItems calls.
// Each driver listens on a free port of its own, so test files can run in
// parallel. Everything is stopped by its own process id, never by name.

import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, readFileSync, readdirSync, readlinkSync } from "node:fs";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";

export const WEBDRIVER = "/usr/bin/WebKitWebDriver";
const PYTHON = "/usr/bin/python3";
const FILE_MANAGER = fileURLToPath(new URL("./file_manager.py", import.meta.url));

export interface DriverOptions {
  env: NodeJS.ProcessEnv;
  keyring: boolean;
  fileManagerLog?: string;
  logFile: string; // the driver's and the program's output
  cwd?: string; // the driver's working folder, which the program inherits
}

export interface Driver {
  port: number;
  pid: number;
  stop(): Promise<void>;
}

// Inside the private session: the optional services first (each waited for
// until its bus name is there), then the driver; prints the driver's pid.
const SESSION_SCRIPT = `
set -e
exec 2>>"$ZARVO_E2E_LOG"
if [ -n "$ZARVO_E2E_KEYRING" ]; then
  printf '%s' zarvo-e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  gdbus wait --session --timeout 30 org.freedesktop.secrets
fi
if [ -n "$ZARVO_E2E_FILE_MANAGER_LOG" ]; then
  "$ZARVO_E2E_PYTHON" "$ZARVO_E2E_FILE_MANAGER" "$ZARVO_E2E_FILE_MANAGER_LOG" &
  gdbus wait --session --timeout 30 org.freedesktop.FileManager1
fi
"$ZARVO_E2E_WEBDRIVER" --port="$ZARVO_E2E_PORT" >>"$ZARVO_E2E_LOG" 2>&1 &
echo "driver $!"
wait $!
`;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? resolve(address.port) : reject(new Error("no port"))));
    });
  });
}

// Direct children of a process, from /proc (the program the driver started).
export function childrenOf(pid: number): number[] {
  const children: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === pid) children.push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return children;
}

export function isRunning(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function signal(pid: number, name: NodeJS.Signals) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

function exited(child: ChildProcess): Promise<void> {
  return child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : new Promise((resolve) => child.once("exit", () => resolve()));
}

function logTail(file: string): string {
  try {
    return readFileSync(file, "utf8").slice(-4000);
  } catch {
    return "(no output)";
  }
}

// Whether the process holds the socket listening on the port. Another
// test's driver may answer on a port this one failed to take, until this
// one has ended; only a socket of its own makes the driver ready.
function listensOn(pid: number, port: number): boolean {
  const hexPort = port.toString(16).toUpperCase().padStart(4, "0");
  const inodes = new Set<string>();
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    let text = "";
    try {
      text = readFileSync(table, "utf8");
    } catch {
      continue;
    }
    for (const line of text.split("\n").slice(1)) {
      const fields = line.trim().split(/\s+/);
      // local address "ADDR:PORT", state 0A = listening, inode
      if (fields.length > 9 && fields[1].endsWith(`:${hexPort}`) && fields[3] === "0A") inodes.add(fields[9]);
    }
  }
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return inodes.has(/^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`))?.[1] ?? "");
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

async function driverAnswers(port: number): Promise<boolean> {
  try {
    const response = await fetch(`http://127.0.0.1:${port}/status`);
    return response.ok;
  } catch {
    return false;
  }
}

// Drivers still running when the test process ends (a test that failed
// before quitting) are stopped with it.
const running = new Set<{ session: ChildProcess; driverPid: number }>();
process.on("exit", () => {
  for (const { session, driverPid } of running) {
    for (const child of childrenOf(driverPid)) signal(child, "SIGKILL");
    signal(driverPid, "SIGKILL");
    if (session.pid) signal(session.pid, "SIGKILL");
  }
});

async function startOnce(options: DriverOptions, port: number): Promise<Driver | undefined> {
  const session = spawn("dbus-run-session", ["--", "sh", "-c", SESSION_SCRIPT], {
    env: {
      ...options.env,
      ZARVO_E2E_LOG: options.logFile,
      ZARVO_E2E_PORT: String(port),
      ZARVO_E2E_WEBDRIVER: WEBDRIVER,
      ZARVO_E2E_PYTHON: PYTHON,
      ZARVO_E2E_FILE_MANAGER: FILE_MANAGER,
      ZARVO_E2E_KEYRING: options.keyring ? "1" : "",
      ZARVO_E2E_FILE_MANAGER_LOG: options.fileManagerLog ?? "",
    },
    stdio: ["ignore", "pipe", "ignore"],
    cwd: options.cwd,
  });
  const driverPid = await new Promise<number | undefined>((resolve) => {
    let output = "";
    session.stdout!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const match = /driver (\d+)/.exec(output);
      if (match) resolve(Number(match[1]));
    });
    session.once("exit", () => resolve(undefined));
    session.once("error", () => resolve(undefined));
  });
  if (driverPid === undefined) throw new Error(`the D-Bus session for WebKitWebDriver did not start:\n${logTail(options.logFile)}`);
  const entry = { session, driverPid };
  running.add(entry);

  const stop = async () => {
    const program = childrenOf(driverPid);
    signal(driverPid, "SIGTERM");
    const ended = await Promise.race([exited(session).then(() => true), sleep(10_000).then(() => false)]);
    if (!ended) signal(driverPid, "SIGKILL");
    for (const pid of program) if (isRunning(pid)) signal(pid, "SIGKILL");
    if (!ended && session.pid) signal(session.pid, "SIGKILL");
    await exited(session);
    running.delete(entry);
  };

  // Ready once the port answers and is the driver's own: a driver whose port
  // was taken meanwhile ends at once, and the caller tries another port.
  for (const deadline = Date.now() + 30_000; Date.now() < deadline; ) {
    if (!isRunning(driverPid)) break;
    if (await driverAnswers(port)) {
      if (listensOn(driverPid, port)) return { port, pid: driverPid, stop };
      break;
    }
    await sleep(50);
  }
  await stop();
  return undefined;
}

export async function startDriver(options: DriverOptions): Promise<Driver> {
  if (!existsSync(WEBDRIVER)) throw new Error(`${WEBDRIVER} is missing (Debian package webkit2gtk-driver)`);
  for (let attempt = 0; attempt < 3; attempt++) {
    const driver = await startOnce(options, await freePort());
    if (driver) return driver;
  }
  throw new Error(`WebKitWebDriver did not start:\n${logTail(options.logFile)}`);
}
