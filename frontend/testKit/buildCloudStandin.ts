// Vitest global set-up: installs and compiles the cloud stand-in from its
// sources once per run, so the cloud client's tests never meet an old build;
// not when the whole test command has built it already (TARNWICK_STANDINS_BUILT).
import { execFileSync } from "node:child_process";
import path from "node:path";

const REPO = path.resolve(import.meta.dirname, "../..");
export const CLOUD_STANDIN_DIR = path.join(REPO, "standins/cloud");

export default function setup(): void {
  if (process.env.TARNWICK_STANDINS_BUILT === "1") return;
  execFileSync(path.join(REPO, "scripts/npm-ci.sh"), [CLOUD_STANDIN_DIR], { stdio: ["ignore", "ignore", "inherit"] });
  execFileSync("npm", ["run", "--silent", "build"], { cwd: CLOUD_STANDIN_DIR, stdio: ["ignore", "ignore", "inherit"] });
}
