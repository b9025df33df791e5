// A program that answers "--version" as mongosh does, so the local backend stand-in accepts its
// path without the seconds a real mongosh takes to load.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

export function versionOnlyMongosh(version = "2.12.0"): { path: string; remove: () => void } {
  const dir = mkdtempSync(path.join(tmpdir(), "tarnwick-mongosh."));
  const file = path.join(dir, "mongosh");
  writeFileSync(file, `#!/bin/sh\necho ${version}\n`);
  chmodSync(file, 0o755);
  return { path: file, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
