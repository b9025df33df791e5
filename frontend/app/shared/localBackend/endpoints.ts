export const BACKEND_API_PREFIX = "/api/v1";

export const BACKEND_ENDPOINTS = {
  CONNECTIONS: "/connections",
  COLLECTIONS: "/collections",
  MONGO: "/mongo",
  QUERY_PERSIST_SERVICE: "/queries",
  DATA: "/data",
  FOLDERS: "/folders",
  EXPORTS: "/exports",
  TASKS: "/tasks",
  INDEXES: "/indexes",
  SHELL: "/shell",
  SHELL_EXPORT: "/shell-export",
  SETTINGS: "/settings",
  USERS: "/users",
  AI_CONTEXT: "/ai-context",
  QUERY_HISTORY: "/query-history",
  TEAM_CONNECTIONS: "/team-connections",
  REPORTS: "/reports",
  DATA_SOURCES: "/data-sources",
  SQL: "/sql",
} as const;

/** Joins path segments, each encoded, so "a?b#%/ c" stays one segment. */
export function segments(...parts: readonly (string | number)[]): string {
  return parts.map((part) => "/" + encodeURIComponent(String(part))).join("");
}

/** "?a=1&b=2" from the defined parameters, or "" when there are none. */
export function query(params: Record<string, string | number | boolean | null | undefined>): string {
  const search = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    if (value !== undefined && value !== null) search.append(name, String(value));
  }
  const text = search.toString();
  return text ? `?${text}` : "";
}
