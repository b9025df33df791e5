import { useEffect, useRef, useState, type ComponentType } from "react";
import { isDesktopApp } from "../../../shared/native/index.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { DEFAULT_SETTINGS_SECTION, type SettingsSectionId } from "../../../state/settingsSections.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { useUserSettingsStore } from "../../../state/userSettingsStore.ts";
import { ProfilePage } from "./account/ProfilePage.tsx";
import { ReauthDialog } from "./account/ReauthDialog.tsx";
import { SecurityPage } from "./account/SecurityPage.tsx";
import { announce } from "./announce.ts";
import { DiscardChangesDialog } from "./DiscardChangesDialog.tsx";
import { AppLockPage } from "./local/AppLockPage.tsx";
import { LocalDataPage } from "./local/LocalDataPage.tsx";
import { ShellPage } from "./local/ShellPage.tsx";
import { UpdatesPage } from "./local/UpdatesPage.tsx";
import { WorkspaceLayoutPage } from "./local/WorkspaceLayoutPage.tsx";
import { activeOrganization, OrganizationPage } from "./organization/OrganizationPage.tsx";
import { AiPage } from "./preferences/AiPage.tsx";
import { AppearancePage } from "./preferences/AppearancePage.tsx";
import { ConnectionDefaultsPage } from "./preferences/ConnectionDefaultsPage.tsx";
import { ResultsPage } from "./preferences/ResultsPage.tsx";
import { filterSections, groupLabel, sectionsFor, settingsScopes, type Platform } from "./settingsCatalogue.ts";
import { SettingsLiveRegions } from "./SettingsLiveRegions.tsx";
import { SettingsNavList } from "./SettingsNavList.tsx";
import { settingsNavGuard, useSettingsNavGuard } from "./settingsNavGuard.ts";
import { SkeletonRows } from "./kit/SkeletonRows.tsx";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

export const NARROW_PX = 760;

const PAGES: Record<SettingsSectionId, ComponentType> = {
  "account.profile": ProfilePage,
  "account.security": SecurityPage,
  "preferences.appearance": AppearancePage,
  "preferences.results": ResultsPage,
  "preferences.connections": ConnectionDefaultsPage,
  "preferences.ai": AiPage,
  "organization.overview": OrganizationPage,
  "local.workspace": WorkspaceLayoutPage,
  "local.app-lock": AppLockPage,
  "local.shell": ShellPage,
  "local.updates": UpdatesPage,
  "local.data": LocalDataPage,
};

const dialogOpen = () => document.querySelector('[role="dialog"],[role="alertdialog"],[role="listbox"],[role="menu"]') !== null;

export default function SettingsView() {
  const platform: Platform = isDesktopApp() ? "desktop" : "web";
  const [mounted, setMounted] = useState(false);
  const requested = useUIStore((s) => s.settingsSection);
  const [shown, setShown] = useState<SettingsSectionId>(requested);
  const [query, setQuery] = useState("");
  const [narrow, setNarrow] = useState(() => window.innerWidth < NARROW_PX);
  const user = useAuthStore((s) => s.user);
  const selectedOrg = useAuthStore((s) => s.organizations?.selectedOrg);
  const active = activeOrganization(user, selectedOrg);
  const titleRef = useRef<HTMLHeadingElement>(null);
  const firstShown = useRef(true);

  useEffect(() => {
    // The skeleton shows until the screen has mounted in the page.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setMounted(true);
    void useUserSettingsStore.getState().load({ background: true });
    const onResize = () => setNarrow(window.innerWidth < NARROW_PX);
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      settingsNavGuard().clear();
    };
  }, []);

  // Another part of the program asked for a section: unsaved edits are asked about first.
  useEffect(() => {
    if (requested === shown) return;
    if (settingsNavGuard().hasUnsaved()) {
      useUIStore.setState({ settingsSection: shown });
      settingsNavGuard().requestSection(requested);
      return;
    }
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setShown(requested);
  }, [requested, shown]);

  const available = sectionsFor(platform);
  const section = available.find((entry) => entry.id === shown) ?? available.find((entry) => entry.id === DEFAULT_SETTINGS_SECTION)!;
  const scope = settingsScopes.find((entry) => entry.id === section.scope)!;
  const label = groupLabel(section.scope, platform, active?.name ?? selectedOrg?.name ?? null);

  useEffect(() => {
    if (!mounted) return;
    if (firstShown.current) {
      firstShown.current = false;
      titleRef.current?.focus();
    } else announce(`${section.label} settings`);
  }, [section.id, section.label, mounted]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || dialogOpen()) return;
      const guard = useSettingsNavGuard.getState();
      if (guard.hasUnsaved()) {
        for (const discard of Object.values(guard.dirtySources)) discard();
        announce("Changes discarded");
      } else guard.requestClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!mounted) return <SkeletonRows label="Loading settings" />;
  const Page = PAGES[section.id];
  const controlledBy = section.scope === "organization" && active?.role === "owner" ? "You, as the organization owner" : scope.controlledBy;
  const choose = (id: SettingsSectionId) => settingsNavGuard().requestSection(id);
  const groups = filterSections(query, platform, active?.name ?? selectedOrg?.name ?? null);

  return (
    <div className="tw-settings" data-testid="settings-view">
      {narrow ? null : (
        <div className="tw-settings__nav" style={{ width: 248 }}>
          <SettingsNavList groups={groups} query={query} onQuery={setQuery} active={section.id} onChoose={choose} />
        </div>
      )}
      <div className="tw-settings__main">
        <header className="tw-settings__header">
          <nav aria-label="Breadcrumb" className="tw-settings__breadcrumb">
            <span>Settings</span> / <span>{label}</span> / <span>{section.label}</span>
          </nav>
          {narrow ? (
            <select aria-label="Settings section" value={section.id} onChange={(event) => choose(event.target.value as SettingsSectionId)}>
              {filterSections("", platform, active?.name ?? null).map((group) => (
                <optgroup key={group.scope.id} label={group.label}>
                  {group.sections.map((entry) => (
                    <option key={entry.id} value={entry.id}>
                      {entry.label}
                    </option>
                  ))}
                </optgroup>
              ))}
            </select>
          ) : null}
          <h2 ref={titleRef} tabIndex={-1}>
            {section.label}
          </h2>
          <p>{section.description}</p>
          <div className="tw-settings__badges">
            <span>
              Saved to <strong>{scope.savedTo[platform]}</strong>
            </span>
            <span>
              Controlled by <strong>{controlledBy}</strong>
            </span>
          </div>
          <button type="button" className="tw-settings__close" aria-label="Close settings (Esc)" onClick={() => settingsNavGuard().requestClose()}>
            <CloseIcon />
          </button>
        </header>
        <div className="tw-settings__page" style={{ maxWidth: 800 }}>
          <Page key={section.id} />
        </div>
      </div>
      <DiscardChangesDialog />
      <ReauthDialog />
      <SettingsLiveRegions />
    </div>
  );
}
