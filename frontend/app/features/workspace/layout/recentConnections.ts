// The recently opened connections (localStorage "recentConnections"): at most 5, newest first.
export const RECENT_CONNECTIONS_KEY = "recentConnections";
export const MAX_RECENT = 5;

export interface RecentConnection {
  id: string;
  name: string;
  lastAccessed: string;
}

export function readRecentConnections(): RecentConnection[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(RECENT_CONNECTIONS_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed
      .filter((e): e is RecentConnection => typeof e?.id === "string" && typeof e?.name === "string")
      .slice(0, MAX_RECENT);
  } catch {
    return [];
  }
}

function write(list: RecentConnection[]): RecentConnection[] {
  try {
    localStorage.setItem(RECENT_CONNECTIONS_KEY, JSON.stringify(list));
  } catch {
    // the list is a convenience; a full storage only loses it
  }
  return list;
}

export function rememberConnection(id: string, name: string, now = new Date()): RecentConnection[] {
  const rest = readRecentConnections().filter((e) => e.id !== id);
  return write([{ id, name, lastAccessed: now.toISOString() }, ...rest].slice(0, MAX_RECENT));
}

export function forgetRecentConnection(id: string): RecentConnection[] {
  return write(readRecentConnections().filter((e) => e.id !== id));
}

export function clearRecentConnections(): void {
  try {
    localStorage.removeItem(RECENT_CONNECTIONS_KEY);
  } catch {
    // nothing to clear
  }
}
