// Vitest global set-up: compiles the local backend stand-in from its sources
// once per run, the way the native build does, so the client tests never run
// against an old build of it.
import { execFileSync } from "node:child_process";
import path from "node:path";

const REPO = path.resolve(import.meta.dirname, "../..");
export const STANDIN_BUILD_DIR = path.resolve(import.meta.dirname, "../node_modules/.cache/tarnwick-local-backend");

export default function setup(): void {
  execFileSync(
    path.join(REPO, "desktop/native/tools/local_backend/build_local_backend.sh"),
    [path.join(REPO, "standins/local-backend"), STANDIN_BUILD_DIR, `${STANDIN_BUILD_DIR}.stamp`],
    { stdio: ["ignore", "ignore", "inherit"] },
  );
}
