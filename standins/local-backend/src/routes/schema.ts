import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import { sampleFieldNames } from "../queries.js";
import { SchemaCache, sampleDatabase } from "../schema-inference.js";
import { scopeFileName } from "../store.js";

type FetchSchema = { Params: { c: string; db: string; coll: string }; Querystring: { sample_size?: string } };
type GenerateSchema = { Params: { c: string; db: string }; Querystring: { sample_size?: string; force_refresh?: string } };

const DEFAULT_SAMPLE = 100;
const MAX_SAMPLE = 1000;

const sampleSizeOf = (text: string | undefined) => {
  const asked = Number(text);
  return Number.isInteger(asked) && asked > 0 ? Math.min(asked, MAX_SAMPLE) : DEFAULT_SAMPLE;
};

export function schemaRoutes(connections: ConnectionService) {
  const cache = new SchemaCache();
  return async (app: FastifyInstance): Promise<void> => {
    app.get<FetchSchema>("/mongo/fetch-schema/:c/:db/:coll", async (request) => {
      const { c, db, coll } = request.params;
      const client = connections.client(requestScope(request), c);
      const size = sampleSizeOf(request.query.sample_size);
      return { fields: await request.timer.measure("driver", () => sampleFieldNames(client, db, coll, size)) };
    });

    app.get<GenerateSchema>("/connections/:c/schema_generator/:db", async (request) => {
      const { c, db } = request.params;
      const scope = requestScope(request);
      const client = connections.client(scope, c);
      const size = sampleSizeOf(request.query.sample_size);
      const key = JSON.stringify([scopeFileName(scope), c, db, size]);
      return request.timer.measure("driver", () =>
        cache.get(key, request.query.force_refresh === "true", () => sampleDatabase(client, db, size)),
      );
    });
  };
}
