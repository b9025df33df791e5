import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import { sampleFieldNames } from "../queries.js";

type FetchSchema = { Params: { c: string; db: string; coll: string }; Querystring: { sample_size?: string } };

const DEFAULT_SAMPLE = 100;
const MAX_SAMPLE = 1000;

export function schemaRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<FetchSchema>("/mongo/fetch-schema/:c/:db/:coll", async (request) => {
      const { c, db, coll } = request.params;
      const client = connections.client(requestScope(request), c);
      const asked = Number(request.query.sample_size);
      const size = Number.isInteger(asked) && asked > 0 ? Math.min(asked, MAX_SAMPLE) : DEFAULT_SAMPLE;
      return { fields: await request.timer.measure("driver", () => sampleFieldNames(client, db, coll, size)) };
    });
  };
}
