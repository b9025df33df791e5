// The persisted shape of every persisted store, as validators. The owning
// stores import theirs; a field that fails its rule is dropped.
import {
  boolean,
  finiteNumber,
  isPlainObject,
  listOf,
  mapOf,
  nonEmptyText,
  nullable,
  objectOf,
  oneOf,
  plainObject,
  text,
  type Rule,
} from "./validators.ts";
import type { Fields } from "./engine.ts";

/** Runs each named field through its rule; fields that fail are left out. */
export function fieldsValidator(rules: Record<string, Rule<unknown>>): (fields: Fields) => Fields {
  return (fields) => {
    const out: Fields = {};
    for (const [name, rule] of Object.entries(rules)) {
      if (!Object.hasOwn(fields, name)) continue;
      const cleaned = rule(fields[name]);
      if (cleaned !== undefined) out[name] = cleaned;
    }
    return out;
  };
}

// --- auth-store

const TOKEN_KEYS = ["token", "accessToken", "refreshToken"];

const storedUser: Rule<Record<string, unknown>> = (value) => {
  if (!isPlainObject(value)) return undefined;
  if (Object.hasOwn(value, "id") && nonEmptyText(value.id) === undefined) return undefined;
  const kept: Record<string, unknown> = {};
  for (const [name, item] of Object.entries(value)) if (!TOKEN_KEYS.includes(name)) kept[name] = item;
  return kept;
};

const organisation: Rule<Record<string, unknown>> = (value) => {
  const base = objectOf(
    { _id: text, orgId: nonEmptyText, name: text, type: oneOf(["individual", "organization"]) },
    { required: ["orgId"], defaults: { _id: "", name: "", type: "organization" } },
  )(value);
  if (!base || !isPlainObject(value)) return undefined;
  if (value.role === "owner") base.role = "owner";
  if (value.status === "active") base.status = "active";
  return base;
};

export const validateAuthStore = fieldsValidator({
  isAuthenticated: boolean,
  user: nullable(storedUser),
  organizations: nullable(
    objectOf({ owned: nullable(organisation), member: listOf(organisation), selectedOrg: nullable(organisation) }),
  ),
  versionInfo: nullable(
    objectOf(
      { update: boolean, version: text, platform: text, shouldHideShell: boolean },
      { required: ["update", "version", "platform", "shouldHideShell"] },
    ),
  ),
});

// --- ui-store

const splitSize: Rule<number> = (value) => {
  const n = finiteNumber(value);
  return n !== undefined && n > 0 && n <= 100 ? n : undefined;
};

export const validateUIStore = fieldsValidator({
  sidebarVisible: boolean,
  resultViewerOrientation: oneOf(["vertical", "horizontal"]),
  panelSizes: mapOf(
    objectOf({ verticalSplit: splitSize, horizontalSplit: splitSize }, { required: ["verticalSplit", "horizontalSplit"] }),
  ),
});

// --- tabs-store

export const TAB_TYPES = [
  "collection",
  "aggregation",
  "shell",
  "realtime-shell",
  "indexes",
  "import",
  "roles",
  "mongodb-roles",
  "shared-connection",
  "shared-connection-all",
  "mongodb-rbac",
  "external-url",
  "sql-to-mongo",
  "schema-analyzer",
] as const;

const URL_SECRET_PARAMS = ["token", "access_token", "refresh_token", "id_token"];
const BEARER_SHAPE = /^[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}$/;
const RELATIVE_BASE = "http://relative.invalid";

function looksLikeBearerToken(segment: string): boolean {
  let decoded = segment;
  try {
    decoded = decodeURIComponent(segment);
  } catch {
    // keep the raw text
  }
  return BEARER_SHAPE.test(decoded);
}

/** A tab URL without credentials: secret query parameters, token-shaped path segments, user and password. */
export function cleanStoredUrl(raw: string): string {
  let url: URL;
  let relative = false;
  try {
    url = new URL(raw);
  } catch {
    try {
      url = new URL(raw, RELATIVE_BASE);
      relative = true;
    } catch {
      return "";
    }
  }
  for (const name of URL_SECRET_PARAMS) url.searchParams.delete(name);
  url.pathname = url.pathname
    .split("/")
    .map((segment) => (looksLikeBearerToken(segment) ? "-" : segment))
    .join("/");
  url.username = "";
  url.password = "";
  if (!relative) return url.toString();
  const path = raw.startsWith("/") ? url.pathname : url.pathname.replace(/^\//, "");
  return path + url.search + url.hash;
}

const storedTab = objectOf(
  {
    id: nonEmptyText,
    type: oneOf(TAB_TYPES),
    title: text,
    connectionId: text,
    database: text,
    collection: text,
    shellQuery: text,
    skipConnection: boolean,
    url: (value) => (typeof value === "string" ? cleanStoredUrl(value) : undefined),
    icon: text,
  },
  { required: ["id", "type", "title"], defaults: { connectionId: "", database: "", collection: "" } },
);

const uniqueTabs: Rule<Record<string, unknown>[]> = (value) => {
  const tabs = listOf(storedTab)(value);
  if (!tabs) return undefined;
  const seen = new Set<unknown>();
  return tabs.filter((tab) => !seen.has(tab.id) && seen.add(tab.id));
};

export const validateTabsStore = fieldsValidator({ tabs: uniqueTabs, activeTabId: nullable(nonEmptyText) });

// --- connection-store

const collectionEntry = objectOf({ name: text, indexCount: nullable(finiteNumber) }, { required: ["name"] });
const databaseEntry = objectOf({ name: text, collections: listOf(collectionEntry) }, { required: ["name", "collections"] });

const selectedConnection = objectOf(
  {
    id: nonEmptyText,
    name: text,
    created_at: text,
    is_connected: boolean,
    databases: listOf(databaseEntry),
    description: text,
    read_only: boolean,
    source: oneOf(["local", "cloud"]),
    folder_id: text,
    is_shared: boolean,
  },
  { required: ["id", "name"], defaults: { created_at: "", is_connected: false, databases: [] } },
);

export const validateConnectionStore = fieldsValidator({
  selectedConnections: listOf(selectedConnection),
  connectionStatus: mapOf(oneOf(["connected", "disconnected", "error"])),
  connectionStatusMetadata: mapOf(
    objectOf({ lastUpdated: finiteNumber, lastConnectedAt: finiteNumber }, { required: ["lastUpdated"] }),
  ),
  collectionCache: mapOf(listOf(text)),
  schemas: mapOf(mapOf(mapOf(objectOf({ types: text, description: text }, { required: ["types"], defaults: { description: "" } })))),
  detailedCollectionStatsCache: mapOf(objectOf({ data: plainObject, timestamp: finiteNumber }, { required: ["data", "timestamp"] })),
});

// --- databases-store

const uniqueTexts: Rule<string[]> = (value) => {
  const list = listOf(text)(value);
  return list && [...new Set(list)];
};

export const validateDatabasesStore = fieldsValidator({ expandedDatabases: uniqueTexts });

// --- query-sync-store

const textQuery = objectOf(
  { query: text, projection: text, sort: text, limit: text, skip: text },
  { defaults: { query: "{}", projection: "{}", sort: "{}", limit: "", skip: "" } },
);
const condition = objectOf(
  {
    id: nonEmptyText,
    field: text,
    operator: oneOf(["eq", "ne", "gt", "gte", "lt", "lte", "in", "nin", "="]),
    value: text,
    fieldType: text,
    regexFlags: text,
    bsonIntegerKind: oneOf(["$numberInt", "$numberLong"]),
  },
  { required: ["id", "field", "operator", "value", "fieldType"] },
);
const conditionGroup: Rule<Record<string, unknown>> = (value) =>
  objectOf(
    { id: nonEmptyText, optr: oneOf(["AND", "OR"]), conditions: listOf((item) => (isPlainObject(item) && "optr" in item ? conditionGroup(item) : condition(item))) },
    { required: ["id", "optr", "conditions"] },
  )(value);
const visualQuery = objectOf(
  {
    match: conditionGroup,
    sort: listOf(objectOf({ id: nonEmptyText, field: text, direction: oneOf(["ascending", "descending"]) }, { required: ["id", "field", "direction"] })),
    projection: listOf(objectOf({ id: nonEmptyText, field: text, include: boolean }, { required: ["id", "field", "include"] })),
    limit: text,
    skip: text,
    comment: (v: unknown) => v,
  },
  { required: ["match", "sort", "projection", "limit", "skip"] },
);
const tabSyncState: Rule<Record<string, unknown>> = (value) => {
  const state = objectOf(
    {
      textQuery,
      visualQuery,
      visualError: nullable(text),
      visualValidationError: nullable(text),
      lastChangedBy: nullable(oneOf(["text", "visual"])),
    },
    { required: ["visualQuery"], defaults: { visualError: null, visualValidationError: null, lastChangedBy: null } },
  )(value);
  if (!state) return undefined;
  state.textQuery ??= textQuery({});
  state.syncInProgress = false;
  return state;
};

export const validateQuerySyncStore = fieldsValidator({ tabStates: mapOf(tabSyncState) });

// --- raw-query-store

export const rawQueryEntry = objectOf(
  {
    type: oneOf(["query", "aggregation", "shell", "sql"]),
    dbName: text,
    collectionName: text,
    parsedQuery: plainObject,
    executedAt: finiteNumber,
    rawBackup: text,
    encodedQuery: text,
  },
  { required: ["type", "dbName", "collectionName", "parsedQuery", "executedAt"] },
);

export const validateRawQueryStore = fieldsValidator({ queries: mapOf(rawQueryEntry) });

// --- command-history-store, terminal-output-store

export const validateCommandHistoryStore = fieldsValidator({ commandHistory: mapOf(listOf(text, 100)) });

const terminalLine = objectOf(
  {
    id: nonEmptyText,
    type: oneOf([
      "stdout",
      "stderr",
      "input",
      "status",
      "error-display",
      "system-info",
      "system-warning",
      "system-error",
      "welcome",
    ]),
    content: text,
    timestamp: text,
  },
  { required: ["id", "type", "content"] },
);

export const validateTerminalOutputStore = fieldsValidator({ terminalOutput: mapOf(listOf(terminalLine, 1000)) });

// --- task-progress-store

export const TASK_TYPES = [
  "export",
  "export-to-collection",
  "collection-copy",
  "database-copy",
  "drop-collections",
  "import",
  "data-source-generation",
  "data-source-upload",
] as const;
export const TASK_STATUSES = ["queued", "running", "completed", "failed", "aborted", "unknown"] as const;

const taskResult = objectOf({
  file_path: text,
  file_name: text,
  connectionId: text,
  database: text,
  collection: text,
  sourceType: text,
  reportId: text,
  dataSourceId: text,
  size_mb: finiteNumber,
  entityType: oneOf(["report", "data_source"]),
});

export const taskRecord = objectOf(
  {
    id: nonEmptyText,
    type: oneOf(TASK_TYPES),
    title: text,
    status: oneOf(TASK_STATUSES),
    processed: finiteNumber,
    total: finiteNumber,
    percentage: finiteNumber,
    error: nullable(text),
    timestamp: finiteNumber,
    phase: text,
    message: text,
    estimatedTimeRemaining: text,
    currentCollection: text,
    download_url: text,
    stopError: text,
    runtimeSessionId: text,
    lastUpdatedAt: finiteNumber,
    revision: finiteNumber,
    queue_position: finiteNumber,
    currentCollectionProgress: finiteNumber,
    aborting: boolean,
    indeterminate: boolean,
    syncState: oneOf(["live", "checking", "disconnected", "unknown"]),
    metrics: plainObject,
    warnings: listOf(text),
    result: taskResult,
  },
  { required: ["id", "type", "title", "status", "processed", "total", "percentage", "error", "timestamp"] },
);

const taskMap: Rule<Record<string, unknown>> = (value) => {
  const tasks = mapOf(taskRecord)(value);
  if (!tasks) return undefined;
  for (const [key, task] of Object.entries(tasks)) if ((task as { id?: unknown }).id !== key) delete tasks[key];
  return tasks;
};

export const validateTaskProgressStore = fieldsValidator({ tasks: taskMap });
