// The Settings catalogue: scopes (where values are saved and who controls
// them) and their sections, in order, with what the filter searches.
import { SETTINGS_SECTION_IDS, type SettingsSectionId } from "../../../state/settingsSections.ts";

export type ScopeId = "account" | "preferences" | "organization" | "local";
export type Platform = "desktop" | "web";

export interface SettingsScope {
  id: ScopeId;
  label: string;
  savedTo: Record<Platform, string>;
  controlledBy: string;
}

export interface SettingsSection {
  id: SettingsSectionId;
  scope: ScopeId;
  label: string;
  description: string;
  keywords: string[];
  desktopOnly?: boolean;
}

export const settingsScopes: SettingsScope[] = [
  {
    id: "account",
    label: "Account",
    savedTo: { desktop: "Your Tarnwick account · applies on every device", web: "Your Tarnwick account · applies on every device" },
    controlledBy: "You",
  },
  {
    id: "preferences",
    label: "Preferences",
    savedTo: { desktop: "Synced to your account · applies on every device", web: "Synced to your account · applies on every device" },
    controlledBy: "You",
  },
  { id: "organization", label: "Organization", savedTo: { desktop: "Shared with your organization", web: "Shared with your organization" }, controlledBy: "The organization owner" },
  { id: "local", label: "This device", savedTo: { desktop: "Saved on this computer only", web: "Saved in this browser only" }, controlledBy: "You" },
];

export const settingsSections: SettingsSection[] = [
  { id: "account.profile", scope: "account", label: "Profile", description: "Your name and the email address you sign in with.", keywords: ["name", "email", "profile"] },
  {
    id: "account.security",
    scope: "account",
    label: "Sign-in & security",
    description: "Password, two-factor authentication, sign-in methods, devices and sessions.",
    keywords: ["password", "2fa", "two-factor", "mfa", "backup codes", "google", "github", "oauth", "session", "sign out", "idle", "timeout", "security"],
  },
  { id: "preferences.appearance", scope: "preferences", label: "Appearance", description: "Light, dark or system theme.", keywords: ["theme", "dark", "light", "system", "appearance"] },
  { id: "preferences.results", scope: "preferences", label: "Query results", description: "How query results open by default.", keywords: ["result", "view", "tree", "json", "table", "default view"] },
  { id: "preferences.connections", scope: "preferences", label: "Connection defaults", description: "Values pre-filled when you create a connection.", keywords: ["tls", "ssl", "timeout", "pool", "connection"] },
  { id: "preferences.ai", scope: "preferences", label: "AI assistant", description: "What the assistant sends to the model when you generate a query.", keywords: ["ai", "assistant", "generator"] },
  { id: "organization.overview", scope: "organization", label: "Overview", description: "Your role and the organization you work in.", keywords: ["organization", "team", "members", "invite"] },
  { id: "local.workspace", scope: "local", label: "Workspace layout", description: "Where the results panel sits relative to the editor.", keywords: ["layout", "panel", "orientation", "workspace"] },
  {
    id: "local.app-lock",
    scope: "local",
    label: "App lock",
    description: "Ask for a master password before Tarnwick opens on this computer.",
    keywords: ["master password", "lock", "app lock", "password"],
    desktopOnly: true,
  },
  { id: "local.shell", scope: "local", label: "MongoDB Shell", description: "The mongosh binary used by the Shell tab on this computer.", keywords: ["mongosh", "shell", "path", "binary", "install"], desktopOnly: true },
  { id: "local.updates", scope: "local", label: "Updates & about", description: "Installed version and software updates.", keywords: ["update", "version", "about", "release"], desktopOnly: true },
  { id: "local.data", scope: "local", label: "Local data", description: "Data Tarnwick keeps on this device and how to clear it.", keywords: ["reset", "clear", "cache", "data", "storage"] },
];

// The catalogue and the store's list of ids must name the same sections.
if (settingsSections.length !== SETTINGS_SECTION_IDS.length) throw new Error("Settings catalogue and section ids differ");

export interface SectionGroup {
  scope: SettingsScope;
  label: string;
  sections: SettingsSection[];
}

export function sectionsFor(platform: Platform): SettingsSection[] {
  return settingsSections.filter((section) => !section.desktopOnly || platform === "desktop");
}

export function groupLabel(scope: ScopeId, platform: Platform, organizationName: string | null): string {
  if (scope === "organization") return organizationName || "Organization";
  if (scope === "local") return platform === "desktop" ? "This device" : "This browser";
  return settingsScopes.find((entry) => entry.id === scope)!.label;
}

/** The groups shown: scopes in order with their sections for this platform that match every word of the query. */
export function filterSections(query: string, platform: Platform, organizationName: string | null): SectionGroup[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  return settingsScopes
    .map((scope) => {
      const label = groupLabel(scope.id, platform, organizationName);
      const sections = sectionsFor(platform).filter((section) => {
        if (section.scope !== scope.id) return false;
        const haystack = [section.label, section.description, label, ...section.keywords].join(" ").toLowerCase();
        return words.every((word) => haystack.includes(word));
      });
      return { scope, label, sections };
    })
    .filter((group) => group.sections.length > 0);
}

export const sectionFoundText = (count: number) => `${count} ${count === 1 ? "section" : "sections"} found`;
export const noMatchText = (query: string) => `No settings match “${query}”.`;
