import type { FastifyInstance } from "fastify";
import type { ClientLookup } from "../connection-clients.js";
import {
  clearCollection,
  conflicts,
  copyWork,
  createCollection,
  dropCollection,
  dropManyWork,
  renameCollection,
  type SchemaField,
} from "../database-admin.js";
import { badRequest } from "../errors.js";
import { requestScope } from "../identity.js";
import type { TaskQueue } from "../tasks.js";

type CollParams = { Params: { c: string; db: string; coll: string } };

interface BulkCopyBody {
  source_connection_id?: string;
  source_database?: string;
  collections?: string[];
  dest_connection_id?: string;
  dest_database?: string;
  dest_collections?: string[];
}

function names(value: unknown, what: string): string[] {
  if (!Array.isArray(value) || value.length === 0 || !value.every((n) => typeof n === "string" && n !== "")) {
    throw badRequest(`${what} must be a non-empty list of names`);
  }
  return value as string[];
}

function copyRequest(body: BulkCopyBody | undefined) {
  const b = body ?? {};
  if (!b.source_connection_id || !b.source_database || !b.dest_connection_id || !b.dest_database) {
    throw badRequest("source and destination are required");
  }
  const sourceNames = names(b.collections, "collections");
  const destNames = b.dest_collections === undefined ? sourceNames : names(b.dest_collections, "dest_collections");
  if (destNames.length !== sourceNames.length) throw badRequest("dest_collections must match collections");
  return { ...b, sourceNames, destNames } as Required<Pick<BulkCopyBody, "source_connection_id" | "source_database" | "dest_connection_id" | "dest_database">> & {
    sourceNames: string[];
    destNames: string[];
  };
}

export function collectionActionRoutes(clients: ClientLookup, tasks: TaskQueue) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post<{ Body: BulkCopyBody }>("/collections/bulk-copy/validate", async (request) => {
      const scope = requestScope(request);
      const copy = copyRequest(request.body);
      const dest = clients(scope, copy.dest_connection_id);
      clients(scope, copy.source_connection_id);
      const conflicting = await conflicts(dest, copy.dest_database, copy.destNames);
      return {
        can_proceed: conflicting.length === 0,
        conflicting_collections: conflicting,
        total_collections: copy.sourceNames.length,
        message: conflicting.length === 0 ? "Ready to copy" : `${conflicting.length} collection names already exist`,
      };
    });

    app.post<{ Body: BulkCopyBody }>("/collections/bulk-copy/execute", async (request) => {
      const scope = requestScope(request);
      const copy = copyRequest(request.body);
      const source = clients(scope, copy.source_connection_id);
      const dest = clients(scope, copy.dest_connection_id);
      const conflicting = await conflicts(dest, copy.dest_database, copy.destNames);
      if (conflicting.length > 0) {
        return { status: "conflict", conflicting_collections: conflicting, message: "Collection name conflicts detected" };
      }
      const record = tasks.submit(
        scope.uid,
        "collection-copy",
        copy.sourceNames.length,
        copyWork({
          source,
          sourceDb: copy.source_database,
          names: copy.sourceNames,
          dest,
          destDb: copy.dest_database,
          destNames: copy.destNames,
        }),
        { connection_id: copy.dest_connection_id, database: copy.dest_database },
      );
      return {
        status: "queued",
        conflicting_collections: [],
        message: "Copy started",
        task_id: record.task_id,
        total_collections: copy.sourceNames.length,
        queue_position: record.queue_position,
      };
    });

    app.post<{ Params: { c: string; db: string }; Body: { collections?: unknown } }>(
      "/collections/:c/:db/actions/drop-multiple",
      async (request) => {
        const scope = requestScope(request);
        const list = names(request.body?.collections, "collections");
        const client = clients(scope, request.params.c);
        const record = tasks.submit(scope.uid, "drop-collections", list.length, dropManyWork(client, request.params.db, list), {
          connection_id: request.params.c,
          database: request.params.db,
        });
        return { task_id: record.task_id, total_collections: list.length, queue_position: record.queue_position };
      },
    );

    app.post<CollParams & { Body: Record<string, SchemaField> | undefined }>("/collections/:c/:db/:coll", async (request) => {
      const { c, db, coll } = request.params;
      const body = request.body;
      if (body !== undefined && (body === null || typeof body !== "object" || Array.isArray(body))) {
        throw badRequest("The schema must be a map of field names");
      }
      await createCollection(clients(requestScope(request), c), db, coll, body);
      return { status: "success", collection: coll };
    });

    app.put<CollParams & { Body: { new_name?: unknown } }>("/collections/:c/:db/:coll/rename", async (request) => {
      const { c, db, coll } = request.params;
      const newName = request.body?.new_name;
      if (typeof newName !== "string" || newName.trim() === "") throw badRequest("new_name is required");
      await renameCollection(clients(requestScope(request), c), db, coll, newName);
      return { status: "success", old_name: coll, new_name: newName };
    });

    app.delete<CollParams>("/collections/:c/:db/:coll", async (request) => {
      const { c, db, coll } = request.params;
      await dropCollection(clients(requestScope(request), c), db, coll);
      return { status: "success", collection: coll };
    });

    app.post<CollParams>("/collections/:c/:db/:coll/clear", async (request) => {
      const { c, db, coll } = request.params;
      const deleted = await clearCollection(clients(requestScope(request), c), db, coll);
      return { status: "success", deleted_count: deleted };
    });
  };
}
