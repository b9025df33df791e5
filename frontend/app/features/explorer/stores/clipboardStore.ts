// The explorer's in-app clipboard: a database, a collection or several
// collections to paste elsewhere. Only "Copy Name" uses the system clipboard.
import { createMemoryStore } from "../../../shared/persistence/index.ts";

export type ClipboardData =
  | { type: "database"; sourceConnectionId: string; sourceDbName: string; timestamp: number }
  | { type: "collection"; sourceConnectionId: string; sourceDbName: string; sourceCollectionName: string; timestamp: number }
  | { type: "collections"; sourceConnectionId: string; sourceDbName: string; sourceCollectionNames: string[]; timestamp: number };

export interface ClipboardState {
  data: ClipboardData | null;
  copyDatabase: (connectionId: string, database: string) => void;
  copyCollection: (connectionId: string, database: string, collection: string) => void;
  copyCollections: (connectionId: string, database: string, collections: string[]) => void;
  clearClipboard: () => void;
  getSourceInfo: () => ClipboardData | null;
  canPasteDatabase: () => boolean;
  canPasteCollection: () => boolean;
  canPasteCollections: () => boolean;
}

export const useClipboardStore = createMemoryStore<ClipboardState>(
  (set, get) => ({
    data: null,
    copyDatabase: (sourceConnectionId, sourceDbName) =>
      set({ data: { type: "database", sourceConnectionId, sourceDbName, timestamp: Date.now() } }),
    copyCollection: (sourceConnectionId, sourceDbName, sourceCollectionName) =>
      set({ data: { type: "collection", sourceConnectionId, sourceDbName, sourceCollectionName, timestamp: Date.now() } }),
    copyCollections: (sourceConnectionId, sourceDbName, sourceCollectionNames) =>
      set({
        data: { type: "collections", sourceConnectionId, sourceDbName, sourceCollectionNames: [...sourceCollectionNames], timestamp: Date.now() },
      }),
    clearClipboard: () => set({ data: null }),
    getSourceInfo: () => get().data,
    canPasteDatabase: () => get().data?.type === "database",
    canPasteCollection: () => get().data?.type === "collection",
    canPasteCollections: () => get().data?.type === "collections",
  }),
  { key: "clipboard-store", scope: "user-org" },
);
