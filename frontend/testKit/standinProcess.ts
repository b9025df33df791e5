// Starts a stand-in's program as a real process and waits for the line that
// says it is ready; the first group of the pattern is the port.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";

export interface StandinProcess {
  port: number;
  child: ChildProcessWithoutNullStreams;
  output: () => string;
  exited: Promise<void>;
}

export async function startStandinProcess(
  entry: string,
  args: string[],
  ready: RegExp,
  what: string,
  env: Record<string, string> = {},
): Promise<StandinProcess> {
  const child = spawn(process.execPath, [entry, ...args], { env: { PATH: process.env.PATH, ...env }, stdio: ["pipe", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const exited = new Promise<void>((resolve) => child.on("exit", () => resolve()));
  const port = await new Promise<number>((resolve, reject) => {
    // Under the hooks' 180 s: a busy machine has taken over 55 s to start node.
    const timer = setTimeout(() => reject(new Error(`no ${what} within 170 s: ${output}`)), 170_000);
    child.stdout.on("data", () => {
      const match = ready.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    void exited.then(() => reject(new Error(`the stand-in ended before its ${what}: ${output}`)));
  });
  return { port, child, output: () => output, exited };
}
