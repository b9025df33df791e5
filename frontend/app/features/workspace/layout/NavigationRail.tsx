import { useAuthStore } from "../../../state/authStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { navigate, usePathname } from "../../../shared/routing/router.ts";
import { useTheme } from "../../../shared/theme/ThemeProvider.tsx";
import type { ThemeChoice } from "../../../shared/theme/theme.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { errorMessageOf } from "../../../shared/localBackend/errors.ts";
import { saveThemePreference } from "../../../state/userSettingsStore.ts";
import { TarnwickMark } from "../../../shared/ui/TarnwickMark.tsx";
import { Popover, PopoverContent, PopoverTrigger } from "../../../shared/ui/Popover.tsx";
import { Tooltip } from "../../../shared/ui/Tooltip.tsx";
import { cn } from "../../../shared/ui/cn.ts";
import { openConnectionManager } from "../../../state/workspaceTools.ts";
import { initialsOf, profileUser, selectedOrgId, switchOrganization, type ProfileOrganizations } from "../../../state/profileMenu.ts";
import { workspaceTools, type ToolSelection } from "../../../state/workspaceTools.ts";
import type { ReactNode } from "react";
import { ChevronLeftIcon, CollapsedIcon } from "../../../shared/ui/icons.tsx";

export const RAIL_WIDTH_PX = 116;
export const SIDEBAR_TOGGLE_EVENT = "custom-sidebar-toggle";

export const RAIL_TEXTS = {
  home: "Tarnwick home",
  hideExplorer: "Hide database explorer",
  showExplorer: "Show database explorer",
  hideSidebar: "Hide Sidebar",
  showSidebar: "Show Sidebar",
  shortcut: "Ctrl/Cmd + B",
  connections: "Connections",
  profile: "Open profile and settings",
  currentOrg: "Current Organization",
  noneSelected: "None selected",
  yourOrgs: "Your Organizations",
  memberOf: "Member Of",
  settings: "Settings",
  theme: "Theme",
  themeFailed: "Couldn’t change the theme",
  themeRetry: "Try again in a moment.",
  logOut: "Log out",
} as const;

// Tools that open a new tab each time are only highlighted on hover.
const HOVER_ONLY = ["collection", "aggregate", "shell", "sql-to-mongo", "import"];

export interface NavigationRailProps {
  selection: ToolSelection;
  hasOpenConnections: boolean;
  explorerVisible: boolean;
  activityButton?: ReactNode;
  organizations?: ProfileOrganizations;
  hideShell?: boolean;
  onLogOut?: () => void;
}

export function NavigationRail({ selection, hasOpenConnections, explorerVisible, activityButton, organizations, hideShell, onLogOut }: NavigationRailProps) {
  const path = usePathname();
  const noTabs = useTabsStore((s) => s.tabs.length === 0);
  const activeType = useTabsStore((s) => s.tabs.find((t) => t.id === s.activeTabId)?.type);
  const { theme, setTheme } = useTheme();
  // The choice is the account's synced preference; set only here, the saved one would take it back.
  const chooseTheme = (choice: ThemeChoice) => {
    setTheme(choice);
    saveThemePreference(choice).catch((error: unknown) =>
      toast({ title: RAIL_TEXTS.themeFailed, description: errorMessageOf(error) || RAIL_TEXTS.themeRetry, variant: "destructive" }),
    );
  };
  const tools = workspaceTools(selection, { hideShell: hideShell ?? false });
  const profile = useAuthStore((s) => s.user);
  const user = profileUser(profile);
  const currentOrg = selectedOrgId();
  const orgName = [organizations?.owned, ...(organizations?.member ?? [])].find((o) => o?.orgId === currentOrg)?.name;

  return (
    <nav className="tw-rail" style={{ width: RAIL_WIDTH_PX }} aria-label="Workspace">
      <div className="tw-rail__top">
        <a
          href="/dashboard"
          aria-label={RAIL_TEXTS.home}
          className={cn("tw-rail__mark", noTabs && "tw-rail__mark--current")}
          onClick={(e) => {
            e.preventDefault();
            navigate("/dashboard");
          }}
        >
          <TarnwickMark />
        </a>
        {hasOpenConnections ? (
          <Tooltip content={`${explorerVisible ? RAIL_TEXTS.hideSidebar : RAIL_TEXTS.showSidebar} (${RAIL_TEXTS.shortcut})`}>
            <button
              type="button"
              className="tw-rail__sidebar-toggle"
              aria-label={explorerVisible ? RAIL_TEXTS.hideExplorer : RAIL_TEXTS.showExplorer}
              onClick={() => document.dispatchEvent(new Event(SIDEBAR_TOGGLE_EVENT))}
            >
              {explorerVisible ? <ChevronLeftIcon size={12} /> : <CollapsedIcon size={12} />}
            </button>
          </Tooltip>
        ) : null}
      </div>
      <button type="button" className="tw-rail__tool" onClick={openConnectionManager}>
        <img src="/nav-icons/connections.svg" alt="" />
        <span>{RAIL_TEXTS.connections}</span>
      </button>
      {tools.map((tool) => {
        const active =
          !HOVER_ONLY.includes(tool.id) &&
          (tool.id === "data-sources" ? path.startsWith("/data-sources") : tool.tabType !== null && activeType === tool.tabType);
        return (
          <Tooltip key={tool.id} content={tool.label}>
            <button
              type="button"
              className={cn("tw-rail__tool", active && "tw-rail__tool--active")}
              disabled={tool.disabled}
              onClick={tool.run}
            >
              <img src={active ? tool.activeIcon : tool.icon} alt="" />
              <span>{tool.label}</span>
            </button>
          </Tooltip>
        );
      })}
      <div className="tw-rail__bottom">
        {!explorerVisible ? activityButton : null}
        <Popover>
          <PopoverTrigger asChild>
            <button type="button" className="tw-rail__profile" aria-label={RAIL_TEXTS.profile} data-settings-focus-target="profile-menu">
              {initialsOf(user.name, user.email) || "?"}
            </button>
          </PopoverTrigger>
          <PopoverContent side="right" className="tw-profile-menu">
            <p className="tw-profile-menu__name">{user.name}</p>
            <p className="tw-muted">{user.email}</p>
            <p>
              {RAIL_TEXTS.currentOrg}: {orgName ?? RAIL_TEXTS.noneSelected}
            </p>
            {organizations?.owned ? (
              <div>
                <p className="tw-muted">{RAIL_TEXTS.yourOrgs}</p>
                <OrganizationButton org={organizations.owned} current={currentOrg} />
              </div>
            ) : null}
            {organizations && organizations.member.length > 0 ? (
              <div>
                <p className="tw-muted">{RAIL_TEXTS.memberOf}</p>
                {organizations.member.map((org) => (
                  <OrganizationButton key={org.orgId} org={org} current={currentOrg} />
                ))}
              </div>
            ) : null}
            <button type="button" onClick={() => useUIStore.getState().openSettings()}>
              {RAIL_TEXTS.settings}
            </button>
            <div role="group" aria-label={RAIL_TEXTS.theme}>
              <span>{RAIL_TEXTS.theme}</span>
              {(["dark", "light", "system"] as const).map((choice) => (
                <button key={choice} type="button" aria-pressed={theme === choice} onClick={() => chooseTheme(choice)}>
                  {choice[0]!.toUpperCase() + choice.slice(1)}
                </button>
              ))}
            </div>
            {onLogOut ? (
              <button type="button" onClick={onLogOut}>
                {RAIL_TEXTS.logOut}
              </button>
            ) : null}
          </PopoverContent>
        </Popover>
      </div>
    </nav>
  );
}

function OrganizationButton({ org, current }: { org: ProfileOrganizations["member"][number]; current: string | null }) {
  return (
    <button type="button" className="tw-profile-menu__org" onClick={() => switchOrganization(org)}>
      <span>{org.name}</span>
      <span className="tw-muted">{`ID: ${org.orgId}`}</span>
      {org.orgId === current ? <span className="tw-status-dot tw-status-dot--green" aria-label="selected" /> : null}
    </button>
  );
}
