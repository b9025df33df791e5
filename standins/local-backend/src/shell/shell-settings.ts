// Each user's shell settings: the chosen mongosh and whether shells persist per tab. One file in
// the configuration directory, written atomically, with one entry per user id: a user's choice of
// program never runs for another. A file of the earlier, machine-wide form still reads; only its
// persistence switch carries over, as everyone's default, since its program path was anyone's to set.
import { promises as fs } from "node:fs";
import path from "node:path";
import { writeFileAtomically } from "../store.js";

export interface SavedShellSettings {
  customPath: string | null;
  persistentSessions: boolean;
}

interface SettingsFileData {
  persistentSessions?: unknown;
  users?: Record<string, Partial<SavedShellSettings>>;
}

const FILE = "shell-settings.json";

function settingsOf(saved: Partial<SavedShellSettings> | undefined, defaultPersistent: boolean): SavedShellSettings {
  return {
    customPath: typeof saved?.customPath === "string" && saved.customPath !== "" ? saved.customPath : null,
    persistentSessions: typeof saved?.persistentSessions === "boolean" ? saved.persistentSessions : defaultPersistent,
  };
}

export class ShellSettingsFile {
  private readonly file: string;
  // Writes are chained so that two users' concurrent changes cannot lose each other.
  private pending: Promise<unknown> = Promise.resolve();

  constructor(configDir: string) {
    this.file = path.join(configDir, FILE);
  }

  private async load(): Promise<SettingsFileData> {
    try {
      const data = JSON.parse(await fs.readFile(this.file, "utf8")) as unknown;
      return data !== null && typeof data === "object" && !Array.isArray(data) ? (data as SettingsFileData) : {};
    } catch {
      return {};
    }
  }

  async read(uid: string): Promise<SavedShellSettings> {
    await this.pending.catch(() => undefined);
    const data = await this.load();
    const users = data.users !== null && typeof data.users === "object" ? data.users : {};
    return settingsOf(Object.hasOwn(users, uid) ? users[uid] : undefined, data.persistentSessions !== false);
  }

  write(uid: string, settings: SavedShellSettings): Promise<void> {
    const run = this.pending.catch(() => undefined).then(async () => {
      const data = await this.load();
      const users = data.users !== null && typeof data.users === "object" ? { ...data.users } : {};
      users[uid] = settings;
      const next: SettingsFileData = { users };
      if (typeof data.persistentSessions === "boolean") next.persistentSessions = data.persistentSessions;
      await fs.mkdir(path.dirname(this.file), { recursive: true });
      await writeFileAtomically(this.file, JSON.stringify(next));
    });
    this.pending = run;
    return run;
  }
}
