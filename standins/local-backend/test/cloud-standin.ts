// Starts the cloud stand-in (standins/cloud) as its own process with its test controls,
// building it first when this checkout has not built it yet.
import { execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";

const PACKAGE = path.resolve(import.meta.dirname, "../../cloud");
const CLI = path.join(PACKAGE, "dist", "cli.js");

export interface RunningCloud {
  url: string;
  /** A test control's `data`; throws unless it succeeded. */
  control: (method: string, pathname: string, body?: unknown) => Promise<any>;
  api: (method: string, pathname: string, token: string, org: string, body?: unknown) => Promise<{ status: number; body: any }>;
  /** Seeds an account and signs it in: its id, token and own organisation. */
  person: (email: string, fullName: string) => Promise<{ id: string; token: string; orgId: string }>;
  stop: () => Promise<void>;
}

export async function startCloudStandin(): Promise<RunningCloud> {
  if (!existsSync(CLI)) {
    execFileSync("npm", ["ci", "--no-audit", "--no-fund", "--loglevel=error"], { cwd: PACKAGE, stdio: "ignore", timeout: 240000 });
    execFileSync("npm", ["run", "--silent", "build"], { cwd: PACKAGE, stdio: "ignore", timeout: 120000 });
  }
  const child = spawn(process.execPath, [CLI, "--port", "0", "--test-controls"], { stdio: ["ignore", "pipe", "pipe"] });
  const exited = new Promise<void>((resolve) => child.on("exit", () => resolve()));
  let output = "";
  const port = await new Promise<number>((resolve, reject) => {
    // Loading its libraries took over 30 s on two busy cores; this limit stays under the hook's 120 s,
    // so a start that never comes is named here.
    const timer = setTimeout(() => reject(new Error(`cloud stand-in gave no port within 110 s: ${output}`)), 110_000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const match = /ready on port (\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.stderr.on("data", (chunk) => (output += chunk));
  });
  const url = `http://127.0.0.1:${port}`;
  const send = async (method: string, pathname: string, headers: Record<string, string>, body?: unknown) => {
    const response = await fetch(url + pathname, {
      method,
      headers: { "X-Client-Type": "desktop", "X-Client-Platform": "linux", ...(body === undefined ? {} : { "content-type": "application/json" }), ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: response.status, body: (await response.json().catch(() => null)) as any };
  };
  const control = async (method: string, pathname: string, body?: unknown) => {
    const answer = await send(method, "/__test" + pathname, {}, body);
    if (answer.status !== 200) throw new Error(`control ${pathname}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body.data;
  };
  return {
    url,
    control,
    api: (method, pathname, token, org, body) => send(method, "/api/v1" + pathname, { Authorization: `Bearer ${token}`, "x-organization-id": org }, body),
    person: async (email, fullName) => {
      const seeded = await control("POST", "/users", { email, fullName, password: "correct horse" });
      const signIn = await send("POST", "/api/v1/auth/login", {}, { email, password: "correct horse" });
      return { id: seeded.id, token: signIn.body.data.token, orgId: signIn.body.data.user.organizations.owned[0].orgId };
    },
    stop: async () => {
      child.kill("SIGTERM");
      await exited;
    },
  };
}
