// The Settings catalogue's section ids and the legacy names that still open them.
export const SETTINGS_SECTION_IDS = [
  "account.profile",
  "account.security",
  "preferences.appearance",
  "preferences.results",
  "preferences.connections",
  "preferences.ai",
  "organization.overview",
  "local.workspace",
  "local.app-lock",
  "local.shell",
  "local.updates",
  "local.data",
] as const;

export type SettingsSectionId = (typeof SETTINGS_SECTION_IDS)[number];

export const DEFAULT_SETTINGS_SECTION: SettingsSectionId = "account.profile";

const LEGACY_SECTION_NAMES: Record<string, SettingsSectionId> = {
  General: "account.profile",
  Organizations: "organization.overview",
  Connection: "preferences.connections",
  Security: "account.security",
  Dev_tools: "local.shell",
};

export function resolveSettingsSection(requested: string | null | undefined): SettingsSectionId {
  if (!requested) return DEFAULT_SETTINGS_SECTION;
  if ((SETTINGS_SECTION_IDS as readonly string[]).includes(requested)) return requested as SettingsSectionId;
  return LEGACY_SECTION_NAMES[requested] ?? DEFAULT_SETTINGS_SECTION;
}
