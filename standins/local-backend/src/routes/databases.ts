import type { FastifyInstance } from "fastify";
import type { ClientLookup } from "../connection-clients.js";
import { copyWork, collectionNames, createDatabase, databaseExists, dropDatabase } from "../database-admin.js";
import { badRequest } from "../errors.js";
import { requestScope } from "../identity.js";
import type { TaskQueue } from "../tasks.js";

export const DATABASE_ALREADY_EXISTS = "database_already_exists";

interface CopyBody {
  source_connection_id?: string;
  source_database?: string;
  dest_connection_id?: string;
  dest_database?: string;
}

type DbParams = { Params: { c: string; db: string } };

export function databaseRoutes(clients: ClientLookup, tasks: TaskQueue) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post<{ Body: CopyBody }>("/databases/copy", async (request) => {
      const scope = requestScope(request);
      const body = request.body ?? {};
      const { source_connection_id: sourceId, source_database: sourceDb, dest_connection_id: destId, dest_database: destDb } = body;
      if (!sourceId || !sourceDb || !destId || !destDb) throw badRequest("source and destination are required");
      const source = clients(scope, sourceId);
      const dest = clients(scope, destId);
      if (await databaseExists(dest, destDb)) {
        // still a success: the client asks for another name
        return { code: DATABASE_ALREADY_EXISTS, message: `Database ${destDb} already exists` };
      }
      const names = await collectionNames(source.db(sourceDb));
      const record = tasks.submit(
        scope.uid,
        "database-copy",
        names.length,
        copyWork({ source, sourceDb, names, dest, destDb, destNames: names }),
        { connection_id: destId, database: destDb },
      );
      return { task_id: record.task_id, queue_position: record.queue_position, total_collections: names.length };
    });

    app.post<DbParams & { Querystring: { with_dummy_collection?: string } }>("/databases/:c/:db", async (request) => {
      const client = clients(requestScope(request), request.params.c);
      await createDatabase(client, request.params.db, request.query.with_dummy_collection === "true");
      return { status: "success", database: request.params.db };
    });

    app.delete<DbParams>("/databases/:c/:db", async (request) => {
      const client = clients(requestScope(request), request.params.c);
      await dropDatabase(client, request.params.db);
      return { status: "success", database: request.params.db };
    });
  };
}
