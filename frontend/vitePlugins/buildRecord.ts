// The build record: one small JSON file at the root of the export that says
// which build this is (profile, the service addresses it was made for) and a
// digest of every other file, so two exports can be told apart or matched
// without comparing them file by file. No code reads it; it is served like
// any other file.
import { createHash } from "node:crypto";
import { readdir, readFile, writeFile } from "node:fs/promises";
import { join, relative, sep } from "node:path";
import type { Plugin } from "vite";
import { cloudSettingsFromEnvironment } from "./cloudSettings.ts";

export const BUILD_RECORD_NAME = ".tarnwick-build.json";

export interface BuildRecordSettings {
  profile: string;
  apiUrl: string;
  reportApiUrl: string;
}

export interface BuildRecord extends BuildRecordSettings {
  schemaVersion: 1;
  digest: string;
}

// Where the service addresses come from: the native build passes its own
// configured hosts; without them the reserved ".invalid" placeholders stand.
export function settingsFromEnvironment(env: NodeJS.ProcessEnv, profile: string): BuildRecordSettings {
  return {
    profile,
    apiUrl: cloudSettingsFromEnvironment(env).origin,
    reportApiUrl: env.TARNWICK_REPORT_API_URL || "https://reports.tarnwick.invalid",
  };
}

async function listFiles(root: string, dir = root): Promise<string[]> {
  const entries = await readdir(dir, { withFileTypes: true });
  const files: string[] = [];
  for (const entry of entries) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      files.push(...(await listFiles(root, path)));
    } else if (entry.isFile()) {
      files.push("/" + relative(root, path).split(sep).join("/"));
    }
  }
  return files;
}

// SHA-256 over "{path}\0{sha-256 of the file, hex}\n" for every file but the
// record itself, in byte order of the paths: any added, removed, renamed or
// changed file changes it, and the order files were written in does not.
export async function exportDigest(root: string): Promise<string> {
  const paths = (await listFiles(root))
    .filter((path) => path !== "/" + BUILD_RECORD_NAME)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const whole = createHash("sha256");
  for (const path of paths) {
    const content = await readFile(join(root, ...path.slice(1).split("/")));
    whole.update(`${path}\0${createHash("sha256").update(content).digest("hex")}\n`);
  }
  return whole.digest("hex");
}

export async function writeBuildRecord(root: string, settings: BuildRecordSettings): Promise<BuildRecord> {
  const record: BuildRecord = { schemaVersion: 1, ...settings, digest: await exportDigest(root) };
  await writeFile(join(root, BUILD_RECORD_NAME), JSON.stringify(record, null, 2) + "\n");
  return record;
}

// For the export's last build step: writes the record once every file is out.
export function buildRecordPlugin(root: string): Plugin {
  let profile = "production";
  return {
    name: "tarnwick-build-record",
    apply: "build",
    configResolved(config) {
      profile = config.mode;
    },
    async closeBundle() {
      await writeBuildRecord(root, settingsFromEnvironment(process.env, profile));
    },
  };
}
