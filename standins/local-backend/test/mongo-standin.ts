// Starts the MongoDB stand-in (standins/mongo-server) as its own process, building it first when
// this checkout has not built it yet.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";

// a path, not a URL: the front-end's page tests load this file where URL is the page's own
const PACKAGE = path.resolve(import.meta.dirname, "../../mongo-server");
const CLI = path.join(PACKAGE, "dist", "cli.js");

export interface RunningMongo {
  port: number;
  uri: string;
  stop: () => Promise<void>;
}

export interface MongoUser {
  user: string;
  pwd: string;
  db?: string;
  roles?: string[];
}

export interface MongoOptions {
  users?: MongoUser[];
  /** the seeded sample databases (shop, events) */
  sample?: boolean;
}

export async function startMongoStandin({ users, sample = false }: MongoOptions = {}): Promise<RunningMongo> {
  if (!existsSync(CLI)) {
    // The repository's installer takes a lock: another suite or build may be installing it now.
    execFileSync(path.resolve(PACKAGE, "../../scripts/npm-ci.sh"), [PACKAGE], { stdio: "ignore", timeout: 240000 });
    execFileSync("npm", ["run", "--silent", "build"], { cwd: PACKAGE, stdio: "ignore", timeout: 120000 });
  }
  // users travel on standard input, never in arguments
  const args = [CLI, "--port", "0", ...(users ? ["--users-stdin"] : []), ...(sample ? ["--sample"] : [])];
  const child: ChildProcess = spawn(process.execPath, args, { stdio: [users ? "pipe" : "ignore", "pipe", "pipe"] });
  if (users) child.stdin!.end(JSON.stringify(users));
  const exited = new Promise<void>((resolve) => child.on("exit", () => resolve()));
  let output = "";
  const port = await new Promise<number>((resolve, reject) => {
    // under the hook's 120 s, so a start that never comes is named here
    const timer = setTimeout(() => reject(new Error(`MongoDB stand-in gave no port within 110 s: ${output}`)), 110_000);
    child.stdout!.on("data", (chunk) => {
      output += chunk;
      const match = /ready on port (\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.stderr!.on("data", (chunk) => (output += chunk));
    exited.then(() => reject(new Error(`MongoDB stand-in ended before its port line: ${output}`)));
  });
  return {
    port,
    uri: `mongodb://127.0.0.1:${port}/?directConnection=true`,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await exited;
      }
    },
  };
}
