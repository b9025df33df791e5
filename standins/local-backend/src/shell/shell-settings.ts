// This computer's shell settings: the chosen mongosh and whether shells persist per tab. One file
// in the configuration directory, written atomically.
import { promises as fs } from "node:fs";
import path from "node:path";
import { writeFileAtomically } from "../store.js";

export interface SavedShellSettings {
  customPath: string | null;
  persistentSessions: boolean;
}

const FILE = "shell-settings.json";

export class ShellSettingsFile {
  private readonly file: string;

  constructor(configDir: string) {
    this.file = path.join(configDir, FILE);
  }

  async read(): Promise<SavedShellSettings> {
    try {
      const saved = JSON.parse(await fs.readFile(this.file, "utf8")) as Partial<SavedShellSettings>;
      return {
        customPath: typeof saved.customPath === "string" && saved.customPath !== "" ? saved.customPath : null,
        persistentSessions: saved.persistentSessions !== false,
      };
    } catch {
      return { customPath: null, persistentSessions: true };
    }
  }

  async write(settings: SavedShellSettings): Promise<void> {
    await fs.mkdir(path.dirname(this.file), { recursive: true });
    await writeFileAtomically(this.file, JSON.stringify(settings));
  }
}
