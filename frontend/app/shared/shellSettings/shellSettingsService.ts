// The local backend's shell settings: which mongosh it runs and whether shell processes persist.
import { mongoServiceClient, type MongoServiceClient } from "../localBackend/index.ts";
import type { BinaryStatus } from "../native/commands.ts";

export type MongoshSource = "custom" | "bundled" | "system" | "none";

export interface MongoshSettings {
  customPath: string | null;
  effectivePath: string | null;
  source: MongoshSource;
  version: string | null;
}

export interface ShellSettings {
  mode: "desktop";
  mongosh: MongoshSettings;
  persistentSessions: boolean;
}

export const NOT_DESKTOP_SETTINGS = "The local Tarnwick service did not report desktop settings. Restart Tarnwick and try again.";
export const READ_SETTINGS_FAILED = "Couldn't read MongoDB Shell settings from the local service.";
export const SAVE_PATH_FAILED = "Couldn't save the MongoDB Shell path.";
export const PERSISTENT_FAILED = "Couldn't change persistent shell sessions.";
export const INSTALL_WITH_DOWNLOADER = "Install MongoDB Shell using the in-app downloader.";
export const ENGINE_CANNOT_FIND = "MongoDB Shell is installed, but the local engine can’t find it yet. Try again in a moment.";

const SOURCES: readonly MongoshSource[] = ["custom", "bundled", "system", "none"];

const textOrNull = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/** The backend's reply as the views read it; anything but desktop settings is refused. */
export function normalizeShellSettings(reply: unknown): ShellSettings {
  if (!isRecord(reply) || reply.mode !== "desktop") throw new Error(NOT_DESKTOP_SETTINGS);
  const mongosh = isRecord(reply.mongosh) ? reply.mongosh : {};
  const source = SOURCES.find((known) => known === mongosh.source) ?? "none";
  return {
    mode: "desktop",
    mongosh: {
      customPath: textOrNull(mongosh.customPath),
      effectivePath: textOrNull(mongosh.effectivePath),
      source,
      version: textOrNull(mongosh.version),
    },
    persistentSessions: reply.persistentSessions === true,
  };
}

export class ShellSettingsService {
  constructor(private readonly client: MongoServiceClient = mongoServiceClient) {}

  async getSettings(): Promise<ShellSettings> {
    return normalizeShellSettings(await this.client.getShellSettings(READ_SETTINGS_FAILED));
  }

  async updateMongoshPath(path?: string | null): Promise<ShellSettings> {
    const trimmed = typeof path === "string" ? path.trim() : "";
    return normalizeShellSettings(await this.client.putMongoshPath(trimmed === "" ? null : trimmed, SAVE_PATH_FAILED));
  }

  async setPersistentSessions(enabled: boolean): Promise<void> {
    await this.client.postPersistentShellMode(enabled, PERSISTENT_FAILED);
  }
}

export const shellSettingsService = new ShellSettingsService();

export const getMongoshSettings = async (): Promise<MongoshSettings> => (await shellSettingsService.getSettings()).mongosh;

/** Installed natively and visible to the backend; else the reason as the failure. */
export async function ensureMongoshUsable(
  status: BinaryStatus | null | undefined,
  getSettings: () => Promise<MongoshSettings> = getMongoshSettings,
): Promise<void> {
  if (!status?.installed || !status.path) throw new Error(INSTALL_WITH_DOWNLOADER);
  const settings = await getSettings();
  if (!settings.effectivePath) throw new Error(ENGINE_CANNOT_FIND);
}

const UNITS = ["Bytes", "KB", "MB", "GB"];

/** 0 "0 Bytes"; else in 1024 steps, two decimals at most. */
export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 Bytes";
  const k = Math.min(UNITS.length - 1, Math.floor(Math.log(bytes) / Math.log(1024)));
  return `${Number((bytes / 1024 ** k).toFixed(2))} ${UNITS[k]}`;
}

/** A download's percent with one decimal; 0.0 while the size is unknown. */
export function formatPercent(progress: number | null | undefined): string {
  return `${(Number.isFinite(progress) ? (progress as number) : 0).toFixed(1)} %`;
}
