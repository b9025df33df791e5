// Which group of the Connection Manager each saved connection is listed in.
import type { ConnectionSummary } from "./connectionStore.ts";
import type { Folder } from "./folderStore.ts";

/** True when a shared connection (or share) has no database login. */
export function isLoginMissing(connection: { credential_status?: string | undefined } | null | undefined): boolean {
  return connection?.credential_status === "missing";
}

export interface ConnectionGroups {
  uncategorized: ConnectionSummary[];
  byFolder: Map<string, ConnectionSummary[]>;
}

/** A connection without a folder, or whose folder is not in the list, is Uncategorized. */
export function groupConnections(connections: readonly ConnectionSummary[], folders: readonly Folder[]): ConnectionGroups {
  const byFolder = new Map<string, ConnectionSummary[]>(folders.map((folder) => [folder.id, []]));
  const uncategorized: ConnectionSummary[] = [];
  for (const connection of connections) {
    const group = connection.folder_id ? byFolder.get(connection.folder_id) : undefined;
    if (group) group.push(connection);
    else uncategorized.push(connection);
  }
  return { uncategorized, byFolder };
}

export interface DraggedConnection {
  connectionId: string;
  sourceFolderId: string | null;
}

/** The drag data of a card, or null for anything else dropped on a group. */
export function readDraggedConnection(text: string): DraggedConnection | null {
  try {
    const data = JSON.parse(text) as Partial<DraggedConnection>;
    if (typeof data.connectionId !== "string" || data.connectionId === "") return null;
    return { connectionId: data.connectionId, sourceFolderId: typeof data.sourceFolderId === "string" && data.sourceFolderId ? data.sourceFolderId : null };
  } catch {
    return null;
  }
}
