import type { FastifyInstance, FastifyRequest } from "fastify";
import { requestScope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import { badRequest } from "../errors.js";
import { buildContexts, sampleCollections, type ContextOptions } from "../ai-context.js";

type Query = Record<string, string | string[] | undefined>;

const list = (value: string | string[] | undefined): string[] => (value === undefined ? [] : Array.isArray(value) ? value : [value]).filter((entry) => entry !== "");
const single = (value: string | string[] | undefined): string | undefined => (Array.isArray(value) ? value[value.length - 1] : value);

function required(query: Query, name: string): string {
  const value = single(query[name]);
  if (!value) throw badRequest(`${name} is required`);
  return value;
}

function flag(query: Query, name: string, fallback: boolean): boolean {
  const value = single(query[name]);
  if (value === undefined) return fallback;
  if (value === "true" || value === "false") return value === "true";
  throw badRequest(`${name} must be true or false`);
}

function whole(query: Query, name: string, fallback: number, least: number): number {
  const value = single(query[name]);
  if (value === undefined) return fallback;
  const number = Number(value);
  if (!Number.isInteger(number) || number < least) throw badRequest(`${name} must be a whole number of at least ${least}`);
  return number;
}

function optionsOf(query: Query): ContextOptions {
  return {
    excludeValues: flag(query, "exclude_values", false),
    includeStatistics: flag(query, "include_statistics", true),
    trimValues: flag(query, "trim_values", true),
    maxStringLength: whole(query, "max_string_length", 100, 10),
    maxArrayItems: whole(query, "max_array_items", 5, 1),
    queryIntents: list(query.query_intents),
  };
}

// GET "/ai-context/find" and "/ai-context/aggregation": what the AI assistant shows the user and
// sends on. Only data of the named collections; never the connection itself.
export function aiContextRoutes(connections: ConnectionService) {
  const clientOf = (request: FastifyRequest<{ Querystring: Query }>) => connections.client(requestScope(request), required(request.query, "connection_id"));
  return async (app: FastifyInstance): Promise<void> => {
    app.get<{ Querystring: Query }>("/ai-context/find", async (request) => {
      const query = request.query;
      const database = required(query, "db_name");
      const collection = required(query, "collection_name");
      const options = optionsOf(query);
      const client = clientOf(request);
      const sampled = await request.timer.measure("driver", () => sampleCollections(client, database, [collection]));
      const [context] = buildContexts(database, sampled, options).collections;
      return { ...context, query_intents: options.queryIntents };
    });

    app.get<{ Querystring: Query }>("/ai-context/aggregation", async (request) => {
      const query = request.query;
      const database = required(query, "db_name");
      const selected = [...new Set(list(query.selected_collections))];
      if (selected.length === 0) throw badRequest("selected_collections is required");
      const options = optionsOf(query);
      const infer = flag(query, "infer_relationships", true);
      const client = clientOf(request);
      const sampled = await request.timer.measure("driver", () => sampleCollections(client, database, selected));
      const { collections, relations } = buildContexts(database, sampled, options);
      return {
        database_name: database,
        collections_context: collections.map((context) => (infer ? { ...context, relations: relations.get(context.collection_name) ?? [] } : context)),
        query_intents: options.queryIntents,
      };
    });
  };
}
