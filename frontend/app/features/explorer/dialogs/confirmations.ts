// The destructive confirmations behind the explorer's menus: their texts and what confirming does.
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useCollectionStore } from "../../../state/collectionStore.ts";
import { useDatabaseStore } from "../stores/databaseOperationsStore.ts";
import { errorToast } from "./DatabaseNameDialog.tsx";

export const SELECT_TWO_COLLECTIONS = "Select at least two collections in the same database";

const quoted = (text: string) => `"${text}"`;

export type Confirmation =
  | { kind: "drop-database"; connectionId: string; connectionName?: string; database: string }
  | { kind: "drop-collection"; connectionId: string; connectionName?: string; database: string; collection: string }
  | { kind: "drop-collections"; connectionId: string; connectionName?: string; database: string; collections: string[] }
  | { kind: "clear-collection"; connectionId: string; connectionName?: string; database: string; collection: string };

export interface ConfirmationText {
  title: string;
  description: string;
  action: string;
}

export function confirmationText(c: Confirmation): ConfirmationText {
  switch (c.kind) {
    case "drop-database":
      return {
        title: "Drop Database",
        action: "Drop Database",
        description:
          `Are you sure you want to drop the database ${quoted(c.database)}` +
          (c.connectionName ? ` from connection ${quoted(c.connectionName)}` : "") +
          "? This action cannot be undone and will permanently delete all collections and data.",
      };
    case "drop-collection":
      return {
        title: "Drop Collection",
        action: "Drop Collection",
        description:
          `Drop collection ${quoted(c.collection)} from database ${quoted(c.database)}` +
          (c.connectionName ? ` on connection ${quoted(c.connectionName)}` : "") +
          "? This permanently deletes the collection and all its data. This action cannot be undone.",
      };
    case "drop-collections":
      return {
        title: "Drop Collections",
        action: "Drop Collections",
        description:
          `Drop ${c.collections.length} collections from database ${quoted(c.database)}` +
          (c.connectionName ? ` on connection ${quoted(c.connectionName)}` : "") +
          ": " +
          (c.collections.length > 0 ? c.collections.map(quoted).join(", ") : "none selected") +
          "? This permanently deletes those collections and their data. This action cannot be undone.",
      };
    case "clear-collection":
      return {
        title: "Clear Collection",
        action: "Clear Collection",
        description:
          `Are you sure you want to clear all documents from the collection ${quoted(c.collection)}? ` +
          "This will delete all documents but preserve the collection structure, indexes, and schema validation rules. " +
          "This action cannot be undone.",
      };
  }
}

export interface ConfirmationRefresh {
  databases: (connectionId: string) => Promise<unknown> | void;
  collections: (connectionId: string, database: string) => Promise<unknown> | void;
}

/** Runs a confirmed operation; its outcome arrives as a toast. */
export async function runConfirmation(c: Confirmation, refresh: ConfirmationRefresh): Promise<void> {
  const success = (description: string) => toast({ title: "Success", description });
  try {
    switch (c.kind) {
      case "drop-database":
        await useDatabaseStore.getState().dropDatabase({ connectionId: c.connectionId, dbName: c.database });
        await refresh.databases(c.connectionId);
        success(`Database '${c.database}' dropped successfully`);
        return;
      case "drop-collection":
        await useCollectionStore.getState().dropCollection({ connectionId: c.connectionId, dbName: c.database, collectionName: c.collection });
        await refresh.collections(c.connectionId, c.database);
        success(`Collection '${c.collection}' dropped successfully`);
        return;
      case "drop-collections":
        if (c.collections.length < 2) throw new Error(SELECT_TWO_COLLECTIONS);
        await useCollectionStore.getState().bulkDropCollections({ connectionId: c.connectionId, dbName: c.database, collections: c.collections });
        success(`Drop operation started for ${c.collections.length} collections`);
        return;
      case "clear-collection": {
        const { deletedCount } = await useCollectionStore
          .getState()
          .clearCollection({ connectionId: c.connectionId, dbName: c.database, collectionName: c.collection });
        success(`Collection '${c.collection}' cleared successfully. ${deletedCount} document(s) removed.`);
        return;
      }
    }
  } catch (error) {
    errorToast(error);
  }
}
