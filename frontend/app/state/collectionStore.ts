// The collection store's collection-level operations (create, rename, drop,
// clear, bulk drop and bulk copy). Document operations join it with the
// document editor.
import { mongoServiceClient } from "../shared/localBackend/index.ts";
import { useQueryResultsStore } from "./queryResultsStore.ts";
import { taskTracker } from "./taskTracking.ts";
import { busyRunner } from "./busyAction.ts";
import { useRawQueryStore } from "./rawQueryStore.ts";
import { createMemoryStore } from "../shared/persistence/index.ts";
import { useTabsStore } from "./tabsStore.ts";
import { useTaskProgressStore } from "./taskProgressStore.ts";

export const NO_COPY_TASK_ID = "No task ID received from copy operation";
export const NAME_CONFLICTS_DETECTED = "Collection name conflicts detected";

export function conflictMessage(names: readonly string[]): string {
  return `Destination collections already exist: ${names.join(", ")}. Choose different names.`;
}

export interface CollectionTarget {
  connectionId: string;
  dbName: string;
  collectionName: string;
}

export interface BulkCopyRequest {
  sourceConnectionId: string;
  sourceDatabase: string;
  collections: string[];
  destConnectionId: string;
  destDatabase: string;
  destCollections?: string[];
  queuePosition?: number | null;
}

export interface BulkCopyValidation {
  canProceed: boolean;
  conflictingCollections: string[];
  totalCollections: number;
  message: string;
}

export interface TaskStart {
  taskId: string;
  queuePosition: number | null;
}

/** Empties the result sets of the tabs on a cleared collection; the result-set store installs it. */
type ResultSetClearer = (connectionId: string, database: string, collection: string) => void;
let clearResultSets: ResultSetClearer = () => {};
export function setResultSetClearer(clearer: ResultSetClearer): void {
  clearResultSets = clearer;
}

export const DOCUMENT_NOT_FOUND = "Document not found";

export interface DocumentTarget extends CollectionTarget {
  documentId: string;
}

export interface BatchUpdate {
  document_id: string;
  update: Record<string, unknown>;
  upsert: boolean;
}

export interface BatchUpdateResult {
  matchedCount: number;
  modifiedCount: number;
  upsertedCount: number;
  upsertedIds: unknown[];
  errors: unknown[];
}

type Document = Record<string, unknown>;

export const NO_QUERY_FOR_TAB = "No query found for this tab";
export const unsupportedCountOperation = (operation: string) => `Unsupported operation type: ${operation}`;

export interface CollectionStoreState {
  selectedDocument: Document | null;
  getDocumentById: (args: DocumentTarget) => Promise<Document>;
  editDocument: (args: DocumentTarget & { document: unknown }) => Promise<Document>;
  addDocument: (args: CollectionTarget & { document: unknown }) => Promise<Document>;
  deleteDocument: (args: DocumentTarget) => Promise<void>;
  updateDocumentField: (args: DocumentTarget & { field: string; value: unknown }) => Promise<{ document: Document; updatedField: string }>;
  batchDeleteDocuments: (args: CollectionTarget & { documentIds: string[] }) => Promise<{ deletedCount: number }>;
  batchUpdateDocuments: (args: CollectionTarget & { updates: BatchUpdate[] }) => Promise<BatchUpdateResult>;
  getQueryCount: (args: { connectionId: string; tabId: string }) => Promise<number>;
  isLoading: boolean;
  error: string | null;
  bulkCopyValidationResult: BulkCopyValidation | null;
  bulkCopyTaskId: string | null;
  createCollection: (args: { connectionId: string; dbName: string; collectionName: string; schema?: Record<string, unknown> }) => Promise<void>;
  renameCollection: (args: CollectionTarget & { newName: string }) => Promise<void>;
  dropCollection: (args: CollectionTarget) => Promise<void>;
  clearCollection: (args: CollectionTarget) => Promise<{ deletedCount: number }>;
  bulkDropCollections: (args: { connectionId: string; dbName: string; collections: string[] }) => Promise<TaskStart>;
  validateBulkCollectionCopy: (args: BulkCopyRequest) => Promise<BulkCopyValidation>;
  executeBulkCollectionCopy: (args: BulkCopyRequest) => Promise<TaskStart>;
}

function copyBody(args: BulkCopyRequest): Record<string, unknown> {
  return {
    source_connection_id: args.sourceConnectionId,
    source_database: args.sourceDatabase,
    collections: args.collections,
    dest_connection_id: args.destConnectionId,
    dest_database: args.destDatabase,
    dest_collections: args.destCollections ?? args.collections,
  };
}

export const useCollectionStore = createMemoryStore<CollectionStoreState>(
  (set) => {
    const busy = busyRunner(set);
    const closeTabs = (connectionId: string, database: string, collection: string) =>
      useTabsStore.getState().removeTabsByCollection(connectionId, database, collection);
    const activeTab = () => useTabsStore.getState().activeTabId;
    const asDocument = (value: unknown): Document => (value && typeof value === "object" && !Array.isArray(value) ? (value as Document) : {});
    return {
      selectedDocument: null,
      getDocumentById: ({ connectionId, dbName, collectionName, documentId }) =>
        busy(async () => {
          const reply = await mongoServiceClient.getDocumentById(connectionId, dbName, collectionName, documentId);
          if (!reply?.document) throw new Error(DOCUMENT_NOT_FOUND);
          const document = reply.editing_document ? { ...reply.editing_document, _id: reply.document._id } : reply.document;
          set({ selectedDocument: document });
          return document;
        }),
      editDocument: ({ connectionId, dbName, collectionName, documentId, document }) =>
        busy(async () => {
          const reply = await mongoServiceClient.editDocument(connectionId, dbName, collectionName, documentId, asDocument(document));
          const saved = reply?.document ?? asDocument(document);
          set({ selectedDocument: saved });
          return saved;
        }),
      addDocument: ({ connectionId, dbName, collectionName, document }) =>
        busy(async () => {
          const reply = await mongoServiceClient.addDocument(connectionId, dbName, collectionName, asDocument(document));
          const added = reply?.document ?? asDocument(document);
          set({ selectedDocument: added });
          return added;
        }),
      deleteDocument: ({ connectionId, dbName, collectionName, documentId }) =>
        busy(async () => {
          await mongoServiceClient.deleteDocument(connectionId, dbName, collectionName, documentId);
          const tabId = activeTab();
          if (tabId) useQueryResultsStore.getState().removeDocumentFromStore(tabId, connectionId, dbName, collectionName, documentId);
          set({ selectedDocument: null });
        }),
      updateDocumentField: ({ connectionId, dbName, collectionName, documentId, field, value }) =>
        busy(async () => {
          const reply = await mongoServiceClient.updateDocumentField(connectionId, dbName, collectionName, documentId, { field, value });
          const document = asDocument(reply?.document);
          const tabId = activeTab();
          // The reply is in the result page's own form (markers), so it replaces the page's copy as it is.
          if (tabId && reply?.document) useQueryResultsStore.getState().updateDocumentInStore(tabId, connectionId, dbName, collectionName, document);
          return { document, updatedField: reply?.updated_field ?? field };
        }),
      batchDeleteDocuments: ({ connectionId, dbName, collectionName, documentIds }) =>
        busy(async () => {
          const reply = await mongoServiceClient.batchDeleteDocuments(connectionId, dbName, collectionName, documentIds);
          return { deletedCount: reply?.deleted_count ?? 0 };
        }),
      batchUpdateDocuments: ({ connectionId, dbName, collectionName, updates }) =>
        busy(async () => {
          const reply = (await mongoServiceClient.batchUpdateDocuments(connectionId, dbName, collectionName, updates)) ?? {};
          const count = (value: unknown) => (typeof value === "number" ? value : 0);
          return {
            matchedCount: count(reply.matched_count),
            modifiedCount: count(reply.modified_count),
            upsertedCount: count(reply.upserted_count),
            upsertedIds: Array.isArray(reply.upserted_ids) ? reply.upserted_ids : [],
            errors: Array.isArray(reply.errors) ? reply.errors : [],
          };
        }),
      getQueryCount: async ({ connectionId, tabId }) => {
        const record = useRawQueryStore.getState().getRawQuery(tabId);
        if (!record) throw new Error(NO_QUERY_FOR_TAB);
        const query = record.parsedQuery as Record<string, unknown>;
        const operation = String(query.operation ?? "FIND");
        const numberOr0 = (value: unknown) => (typeof value === "number" ? value : 0);
        const base = { database: record.dbName, collection: record.collectionName, limit: numberOr0(query.limit), skip: numberOr0(query.skip) };
        if (operation === "FIND" || operation === "FIND_ONE" || operation === "COUNT_DOCUMENTS") {
          return mongoServiceClient.getQueryCount(connectionId, { ...base, operation: "FIND", filter: query.filter ?? {} });
        }
        if (operation === "AGGREGATE") {
          return mongoServiceClient.getQueryCount(connectionId, { ...base, operation: "AGGREGATE", pipeline: query.pipeline ?? [] });
        }
        throw new Error(unsupportedCountOperation(operation));
      },
      isLoading: false,
      error: null,
      bulkCopyValidationResult: null,
      bulkCopyTaskId: null,
      createCollection: ({ connectionId, dbName, collectionName, schema }) =>
        busy(async () => {
          await mongoServiceClient.createCollection(connectionId, dbName, collectionName, schema);
        }),
      renameCollection: ({ connectionId, dbName, collectionName, newName }) =>
        busy(async () => {
          await mongoServiceClient.renameCollection(connectionId, dbName, collectionName, newName);
          closeTabs(connectionId, dbName, collectionName);
        }),
      dropCollection: ({ connectionId, dbName, collectionName }) =>
        busy(async () => {
          await mongoServiceClient.dropCollection(connectionId, dbName, collectionName);
          closeTabs(connectionId, dbName, collectionName);
        }),
      clearCollection: ({ connectionId, dbName, collectionName }) =>
        busy(async () => {
          const reply = await mongoServiceClient.clearCollection(connectionId, dbName, collectionName);
          clearResultSets(connectionId, dbName, collectionName);
          return { deletedCount: reply?.deleted_count ?? 0 };
        }),
      bulkDropCollections: ({ connectionId, dbName, collections }) =>
        busy(async () => {
          const reply = (await mongoServiceClient.bulkDropCollections(connectionId, dbName, collections)) ?? {};
          for (const name of collections) closeTabs(connectionId, dbName, name);
          if (!reply.task_id) throw new Error("Failed to drop collections");
          const queuePosition = reply.queue_position ?? null;
          useTaskProgressStore.getState().addTask({
            id: reply.task_id,
            type: "drop-collections",
            title: `Dropping ${collections.length} collections from ${dbName}`,
            status: "queued",
            processed: 0,
            total: reply.total_collections ?? collections.length,
            percentage: 0,
            error: null,
            ...(queuePosition !== null ? { queue_position: queuePosition } : {}),
          });
          taskTracker.trackProgress(reply.task_id, "drop-collections");
          return { taskId: reply.task_id, queuePosition };
        }),
      validateBulkCollectionCopy: (args) =>
        busy(async () => {
          const reply = (await mongoServiceClient.validateBulkCollectionCopy(copyBody(args))) ?? {};
          const result: BulkCopyValidation = {
            canProceed: reply.can_proceed === true,
            conflictingCollections: reply.conflicting_collections ?? [],
            totalCollections: reply.total_collections ?? args.collections.length,
            message: reply.message ?? "",
          };
          set({ bulkCopyValidationResult: result });
          return result;
        }),
      executeBulkCollectionCopy: (args) =>
        busy(async () => {
          const reply =
            (await mongoServiceClient.executeBulkCollectionCopy({
              ...copyBody(args),
              queue_position: args.queuePosition ?? null,
            })) ?? {};
          if (reply.status === "conflict") {
            const names = reply.conflicting_collections ?? [];
            throw new Error(names.length > 0 ? conflictMessage(names) : (reply.message ?? NAME_CONFLICTS_DETECTED));
          }
          if (!reply.task_id) throw new Error(NO_COPY_TASK_ID);
          const queuePosition = reply.queue_position ?? null;
          useTaskProgressStore.getState().addTask({
            id: reply.task_id,
            type: "collection-copy",
            title: `Copying ${args.collections.length} collections to ${args.destDatabase}`,
            status: "queued",
            processed: 0,
            total: reply.total_collections ?? args.collections.length,
            percentage: 0,
            error: null,
            ...(queuePosition !== null ? { queue_position: queuePosition } : {}),
          });
          set({ bulkCopyTaskId: reply.task_id });
          taskTracker.trackProgress(reply.task_id, "collection-copy");
          return { taskId: reply.task_id, queuePosition };
        }),
    };
  },
  { key: "collection-store", scope: "user-org" },
);
