// A program that answers "--version" as mongosh does, so the local backend stand-in accepts its
// path without the seconds a real mongosh takes to load.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll } from "vitest";
import { startStandin, type Standin } from "./localBackendStandin.ts";

export function versionOnlyMongosh(version = "2.12.0"): { path: string; remove: () => void } {
  const dir = mkdtempSync(path.join(tmpdir(), "tarnwick-mongosh."));
  const file = path.join(dir, "mongosh");
  writeFileSync(file, `#!/bin/sh\necho ${version}\n`);
  chmodSync(file, 0o755);
  return { path: file, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** For a test file: the local backend stand-in (open to this document's origin) and such a
 * mongosh, started before its tests and removed after them. */
export function withShellStandin(version = "2.12.0"): { standin: Standin; mongosh: ReturnType<typeof versionOnlyMongosh> } {
  const world = {} as { standin: Standin; mongosh: ReturnType<typeof versionOnlyMongosh> };
  beforeAll(async () => {
    world.standin = await startStandin({ allowOrigins: [window.location.origin] });
    world.mongosh = versionOnlyMongosh(version);
  });
  afterAll(async () => {
    await world.standin?.stop();
    world.mongosh?.remove();
  });
  return world;
}
