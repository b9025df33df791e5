import type { FastifyInstance } from "fastify";
import type { Document } from "mongodb";
import type { ClientLookup } from "../connection-clients.js";
import { badRequest } from "../errors.js";
import { requestScope } from "../identity.js";
import type { ShellSessions } from "../shell/shell-sessions.js";
import type { TaskQueue } from "../tasks.js";
import { checkDestinationName, exportToCollection, insertionMethodOf } from "../exports/collection-export.js";
import { fileOptionsOf, writeExport } from "../exports/export-files.js";
import { fieldsOf, isNested, listSource, planOf, querySource, type DocumentSource, type ExportOperation } from "../exports/export-source.js";

export const NOT_DOCUMENTS = "This shell result holds values that are not documents, so it cannot be exported";

type ShellQuery = { Querystring: { pagination_key?: string; tab_id?: string; connection_id?: string } };

interface ExportBody {
  connectionId?: string;
  dbName?: string;
  collectionName?: string;
  operationType?: string;
  operationData?: ExportOperation;
  exportOptions?: unknown;
}

interface ShellExportBody {
  connection_id?: string;
  exportOptions?: unknown;
  pagination_key?: string;
  tab_id?: string;
}

interface CollectionExportBody {
  source_connection_id?: string;
  source_db_name?: string;
  source_collection_name?: string;
  operation_type?: string;
  operation_data?: ExportOperation;
  fields?: unknown;
  dest_connection_id?: string;
  dest_db_name?: string;
  dest_collection_name?: string;
  insertion_method?: unknown;
}

const required = (value: unknown, what: string) => {
  if (typeof value !== "string" || value === "") throw badRequest(`${what} is required`);
  return value;
};

function operationOf(type: unknown, data: ExportOperation | undefined, database: unknown, collection: unknown): ExportOperation {
  return { ...(data ?? {}), operation: type ?? data?.operation ?? data?.type, database: data?.database ?? database, collection: data?.collection ?? collection } as ExportOperation;
}

export function exportRoutes(clients: ClientLookup, shells: ShellSessions, tasks: TaskQueue) {
  const shellSource = async (scope: Parameters<ClientLookup>[0], query: { pagination_key?: string; tab_id?: string; connection_id?: string }): Promise<DocumentSource> => {
    const connectionId = required(query.connection_id, "connection_id");
    clients(scope, connectionId);
    const documents = await shells.capturedDocuments(scope, connectionId, query.tab_id || "default", required(query.pagination_key, "pagination_key"));
    if (!documents.every(isNested)) throw badRequest(NOT_DOCUMENTS);
    // The documents are taken now: a later run of the tab does not change what this export writes.
    return listSource([...documents] as Document[]);
  };

  return async (app: FastifyInstance): Promise<void> => {
    app.post<{ Querystring: { connection_id?: string }; Body: ExportOperation | undefined }>("/export-plan/get-export-plan", async (request) => {
      const client = clients(requestScope(request), required(request.query.connection_id, "connection_id"));
      const body = request.body ?? {};
      const source = querySource(client, body);
      const estimated = await client.db(String(body.database)).collection(String(body.collection)).estimatedDocumentCount();
      return planOf(source, estimated);
    });

    app.post<ShellQuery>("/shell-export/generate-export-plan", async (request) => {
      const source = await shellSource(requestScope(request), request.query);
      return planOf(source, await source.count());
    });

    app.post<{ Body: ExportBody | undefined }>("/exports/export", async (request) => {
      const scope = requestScope(request);
      const body = request.body ?? {};
      const client = clients(scope, required(body.connectionId, "connectionId"));
      const source = querySource(client, operationOf(body.operationType, body.operationData, body.dbName, body.collectionName));
      const options = await fileOptionsOf(body.exportOptions);
      const total = await source.count();
      const record = tasks.submit(scope.uid, "export", total, (context) => writeExport(source, options, context));
      return { task_id: record.task_id, queue_position: record.queue_position, total_documents: total };
    });

    app.post<{ Body: ShellExportBody | undefined }>("/shell-export/export", async (request) => {
      const scope = requestScope(request);
      const body = request.body ?? {};
      const options = await fileOptionsOf(body.exportOptions);
      const source = await shellSource(scope, body);
      const total = await source.count();
      const record = tasks.submit(scope.uid, "export", total, (context) => writeExport(source, options, context));
      return { task_id: record.task_id, queue_position: record.queue_position, total_documents: total, status: "queued", message: "Export started" };
    });

    app.post<{ Body: CollectionExportBody | undefined }>("/exports/export-to-collection", async (request) => {
      const scope = requestScope(request);
      const body = request.body ?? {};
      const source = querySource(
        clients(scope, required(body.source_connection_id, "source_connection_id")),
        operationOf(body.operation_type, body.operation_data, body.source_db_name, body.source_collection_name),
      );
      const destConnection = required(body.dest_connection_id, "dest_connection_id");
      const target = {
        client: clients(scope, destConnection),
        database: required(body.dest_db_name, "dest_db_name"),
        collection: checkDestinationName(body.dest_collection_name),
        method: insertionMethodOf(body.insertion_method),
        fields: fieldsOf(body.fields),
      };
      const total = await source.count();
      const record = tasks.submit(scope.uid, "export-to-collection", total, (context) => exportToCollection(source, target, context), {
        connection_id: destConnection,
        database: target.database,
      });
      return { task_id: record.task_id, queue_position: record.queue_position, total_documents: total };
    });
  };
}
