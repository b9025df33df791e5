// The workspace tools shared by the explorer's menus and the navigation rail.
import { isDesktopApp } from "../shared/native/index.ts";
import { getSelectedOrganization } from "../shared/localBackend/index.ts";
import { navigate } from "../shared/routing/router.ts";
import { useTabsStore, type NewTab, type TabType } from "./tabsStore.ts";
import { buildReportAuthUrl, reportAppBaseUrl, type ReportAuthUrlOptions } from "../shared/reports/reportLinks.ts";

export interface ToolSelection {
  connectionId: string | null;
  connectionName?: string | null;
  database: string | null;
  collection: string | null;
}

export type ToolId =
  | "collection"
  | "shell"
  | "aggregate"
  | "sql-to-mongo"
  | "import"
  | "mongodb-rbac"
  | "shared-connection"
  | "schema-analyzer"
  | "data-sources"
  | "reports";

export interface WorkspaceTool {
  id: ToolId;
  label: string;
  icon: string;
  activeIcon: string;
  /** The tab type that marks the tool as active in the rail. */
  tabType: TabType | null;
  disabled: boolean;
  run: () => void;
}

// The tool the first drafts called by a placeholder word is the shell.
// Any view may ask for the connection manager; the workspace layout opens it.
export const OPEN_CONNECTION_MANAGER_EVENT = "open-connection-select-modal";
export const openConnectionManager = () => document.dispatchEvent(new Event(OPEN_CONNECTION_MANAGER_EVENT));

export const SHELL_TOOL_LABEL = "Shell";
export const UNKNOWN_CONNECTION = "Unknown";
export const REPORTS_TITLE = "Reports";
export const SHARED_CONNECTIONS_TITLE = "Shared Connections";

const icon = (name: string) => ({ icon: `/nav-icons/${name}.svg`, activeIcon: `/nav-icons/${name}-line.svg` });

function openTab(selection: ToolSelection, tab: Pick<NewTab, "type" | "title"> & Partial<NewTab>) {
  useTabsStore.getState().addTab({
    connectionId: selection.connectionId ?? "",
    database: selection.database ?? "",
    collection: selection.collection ?? "",
    ...tab,
  });
}

/**
 * The workspace's "Reports" action: the open report tab, else a new one (its address never keeps a token).
 * With a report id it always opens a new tab on that report.
 */
export function openReportsTab(options: { reportId?: string } = {}): void {
  const base = reportAppBaseUrl();
  const reportId = options.reportId;
  if (!reportId && activateExisting((tab) => tab.type === "external-url" && (tab.url ?? "").startsWith(base))) return;
  useTabsStore.getState().addTab({
    type: "external-url",
    title: REPORTS_TITLE,
    connectionId: "",
    database: "",
    collection: "",
    skipConnection: true,
    url: buildReportAuthUrl(reportAddressOptions(reportId)),
  });
}

/** The report app address's keys for the current organisation and theme, opening `reportId` when given. */
export function reportAddressOptions(reportId?: string): ReportAuthUrlOptions {
  const org = getSelectedOrganization();
  return {
    orgId: typeof org?.orgId === "string" ? org.orgId : "",
    theme: document.documentElement.classList.contains("dark") ? "dark" : "light",
    ...(reportId ? { redirect: `/?reportId=${encodeURIComponent(reportId)}`, extraParams: { reportId } } : {}),
  };
}

function activateExisting(match: (tab: ReturnType<typeof useTabsStore.getState>["tabs"][number]) => boolean): boolean {
  const existing = useTabsStore.getState().tabs.find(match);
  if (existing) useTabsStore.getState().setActiveTab(existing.id);
  return existing !== undefined;
}

/** The tools for a selection, in the rail's order. */
export function workspaceTools(selection: ToolSelection, options: { hideShell?: boolean } = {}): WorkspaceTool[] {
  const { connectionId, database, collection } = selection;
  const hasCollection = Boolean(connectionId && collection);
  const hasDatabase = Boolean(connectionId && database);
  const name = selection.connectionName || UNKNOWN_CONNECTION;
  const tools: WorkspaceTool[] = [
    {
      id: "collection",
      label: "Collection",
      ...icon("collection"),
      tabType: "collection",
      disabled: !hasCollection,
      run: () => openTab(selection, { type: "collection", title: collection ?? "" }),
    },
    {
      id: "shell",
      label: SHELL_TOOL_LABEL,
      ...icon("m-shell"),
      tabType: "shell",
      disabled: !hasDatabase,
      run: () => openTab(selection, { type: "shell", title: `shell: ${name} / ${database ?? ""}` }),
    },
    {
      id: "aggregate",
      label: "Aggregate",
      ...icon("aggregate"),
      tabType: "aggregation",
      disabled: !hasCollection,
      run: () => openTab(selection, { type: "aggregation", title: `aggregate: ${collection ?? ""}` }),
    },
    {
      id: "sql-to-mongo",
      label: "SQL to Mongo",
      ...icon("database"),
      tabType: "sql-to-mongo",
      disabled: !hasDatabase,
      run: () => openTab(selection, { type: "sql-to-mongo", title: `SQL to Mongo: ${database ?? ""}` }),
    },
    {
      id: "import",
      label: "Import",
      ...icon("import"),
      tabType: "import",
      disabled: !hasDatabase,
      run: () => openTab(selection, { type: "import", title: `import: ${database ?? ""}` }),
    },
    {
      id: "mongodb-rbac",
      label: "MongoDB RBAC",
      ...icon("mongodb-rbac"),
      tabType: "mongodb-rbac",
      disabled: !hasDatabase,
      run: () => openTab(selection, { type: "mongodb-rbac", title: `MongoDB RBAC: ${database ?? ""}` }),
    },
    {
      id: "shared-connection",
      label: "Shared Connection",
      ...icon("share"),
      tabType: "shared-connection",
      disabled: false,
      run: () => {
        if (activateExisting((tab) => tab.type === "shared-connection")) return;
        useTabsStore.getState().addTab({
          type: "shared-connection",
          title: SHARED_CONNECTIONS_TITLE,
          connectionId: "",
          database: "",
          collection: "",
          skipConnection: true,
        });
      },
    },
    {
      id: "schema-analyzer",
      label: "Schema Analyzer",
      ...icon("schema"),
      tabType: "schema-analyzer",
      disabled: !hasDatabase,
      run: () => {
        const same = (tab: { type: string; connectionId: string; database: string }) =>
          tab.type === "schema-analyzer" && tab.connectionId === connectionId && tab.database === database;
        if (activateExisting(same)) return;
        openTab(selection, { type: "schema-analyzer", title: `Schema Analyzer: ${database ?? ""}` });
      },
    },
    {
      id: "data-sources",
      label: "Data Sources",
      ...icon("data-sources"),
      tabType: null,
      disabled: false,
      run: () => navigate(`/data-sources?sc=${isDesktopApp() ? "desktop" : "web"}`),
    },
    {
      id: "reports",
      label: REPORTS_TITLE,
      ...icon("report"),
      tabType: "external-url",
      disabled: false,
      run: () => openReportsTab(),
    },
  ];
  return options.hideShell ? tools.filter((tool) => tool.id !== "shell") : tools;
}

export function toolById(tools: readonly WorkspaceTool[], id: ToolId): WorkspaceTool | undefined {
  return tools.find((tool) => tool.id === id);
}
