// Vitest global set-up: compiles the local backend stand-in from its sources
// once per run, the way the native build does, so the client tests never run
// against an old build of it. The whole test command has built the package
// already (TARNWICK_STANDINS_BUILT), and its tests use that build.
import { execFileSync } from "node:child_process";
import path from "node:path";

const REPO = path.resolve(import.meta.dirname, "../..");
const PACKAGE = path.join(REPO, "standins/local-backend");
const standinsBuilt = process.env.TARNWICK_STANDINS_BUILT === "1";
export const STANDIN_BUILD_DIR = standinsBuilt
  ? PACKAGE
  : path.resolve(import.meta.dirname, "../node_modules/.cache/tarnwick-local-backend");

export default function setup(): void {
  if (standinsBuilt) return;
  execFileSync(
    path.join(REPO, "desktop/native/tools/local_backend/build_local_backend.sh"),
    [PACKAGE, STANDIN_BUILD_DIR, `${STANDIN_BUILD_DIR}.stamp`],
    { stdio: ["ignore", "ignore", "inherit"] },
  );
}
