import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import type { AiContextConfig } from "./types.ts";

// The local backend's AI contexts. Lists travel as repeated parameters.
type Settings = Partial<AiContextConfig>;

function settingsParams(params: URLSearchParams, config: Settings, withRelations: boolean): URLSearchParams {
  const set = (name: string, value: boolean | number | undefined) => {
    if (value !== undefined) params.append(name, String(value));
  };
  set("exclude_values", config.exclude_values);
  for (const intent of config.query_intents ?? []) params.append("query_intents", intent);
  set("include_statistics", config.include_statistics);
  if (withRelations) set("infer_relationships", config.infer_relationships);
  set("trim_values", config.trim_values);
  set("max_string_length", config.max_string_length);
  set("max_array_items", config.max_array_items);
  return params;
}

export const AiContextService = {
  getFindContext(connectionId: string, database: string, collection: string, config: Settings): Promise<unknown> {
    const params = new URLSearchParams({ connection_id: connectionId, db_name: database, collection_name: collection });
    return mongoServiceClient.getAiContext("find", settingsParams(params, config, false), "Failed to fetch AI find context");
  },

  getAggregationContext(connectionId: string, database: string, selectedCollections: string[], config: Settings): Promise<unknown> {
    const params = new URLSearchParams({ connection_id: connectionId, db_name: database });
    for (const name of selectedCollections) params.append("selected_collections", name);
    return mongoServiceClient.getAiContext("aggregation", settingsParams(params, config, true), "Failed to fetch AI aggregation context");
  },
};

const contextFailure = (error: unknown) =>
  new Error(`Failed to fetch AI context: ${error instanceof Error && error.message ? error.message : "Unknown error"}`, { cause: error });

export async function fetchFindContext(connectionId: string, database: string, collection: string, config: Settings): Promise<unknown> {
  try {
    return await AiContextService.getFindContext(connectionId, database, collection, config);
  } catch (error) {
    throw contextFailure(error);
  }
}

export async function fetchAggregationContext(connectionId: string, database: string, selectedCollections: string[], config: Settings): Promise<unknown> {
  try {
    return await AiContextService.getAggregationContext(connectionId, database, selectedCollections, config);
  } catch (error) {
    throw contextFailure(error);
  }
}
