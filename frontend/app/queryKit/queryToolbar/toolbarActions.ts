// What the toolbar's actions make of the tab's query: save bodies, loaded values and files.
import { parsePipelineInput, type PipelineStage } from "../../shared/shellParser/pipelineText.ts";
import type { QueryType, SavedQuery, SavedQueryBody } from "./savedQueries/savedQueryService.ts";
import type { HistoryEntry } from "../stores/queryHistoryStore.ts";
import { removeShellComments } from "./commentRemoval.ts";
import { QueryFileService, type CollectionQueryData } from "./queryFileService.ts";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";

export type QueryData =
  | { collection: CollectionQueryData }
  | { aggregation: { stages: PipelineStage[] } }
  | { shell: { raw: string } }
  | { sql: { query: string } };

/** A query handed to the tab's load hook. */
export type LoadedQuery = Partial<SavedQuery> & { type: QueryType };

export interface SaveContext {
  queryType: QueryType;
  queryData: QueryData;
  connectionId?: string | null;
  collection?: string | null;
  database?: string | null;
}

export function buildSaveBody(name: string, description: string, context: SaveContext): SavedQueryBody {
  const body: SavedQueryBody = { name, description, type: context.queryType };
  if (context.connectionId) body.connection_id = context.connectionId;
  if (context.collection) body.collectionName = context.collection;
  if (context.database) body.database = context.database;
  const data = context.queryData;
  if ("aggregation" in data) body.stages = data.aggregation.stages;
  else if ("collection" in data) {
    body.filter = data.collection.filter ?? {};
    body.projection = data.collection.projection ?? {};
    body.sort = data.collection.sort ?? {};
  } else if ("shell" in data) body.raw = removeShellComments(data.shell.raw);
  else if ("sql" in data) body.raw = data.sql.query;
  return body;
}

function reindented(query: string): string {
  try {
    return JSON.stringify(JSON.parse(query), null, 2);
  } catch {
    return query;
  }
}

export function historyToLoadValue(entry: HistoryEntry, queryType: QueryType): LoadedQuery {
  const value: LoadedQuery = {
    id: entry.id,
    name: entry.name || T.fromHistory,
    type: queryType,
    stages: (entry.stages ?? []).map((stage) => ({ operator: stage.operator, query: reindented(stage.query), enabled: stage.enabled !== false })),
  };
  const optional = {
    description: entry.description,
    filter: entry.filter,
    projection: entry.projection,
    sort: entry.sort,
    created_at: entry.timestamp,
    updated_at: entry.timestamp,
    raw: entry.raw,
    database: entry.database,
    collectionName: entry.collection,
    connection_id: entry.connection_id,
  };
  for (const [key, member] of Object.entries(optional)) if (member !== undefined) (value as Record<string, unknown>)[key] = member;
  return value;
}

export interface PastedPipelineResult {
  value: LoadedQuery;
  /** The other collection the pasted command names, when it is not the tab's. */
  otherCollection: string | null;
}

export async function pastedPipelineValue(text: string, context: SaveContext): Promise<PastedPipelineResult> {
  const pasted = await parsePipelineInput(text);
  const now = new Date().toISOString();
  const stages = pasted.pipeline.map((stage) => {
    const [operator = "", body] = Object.entries((stage ?? {}) as Record<string, unknown>)[0] ?? [];
    return { operator, query: JSON.stringify(body, null, 2), enabled: true };
  });
  const value: LoadedQuery = { id: "clipboard", name: T.pastedName, type: context.queryType, stages, created_at: now, updated_at: now };
  if (context.database) value.database = context.database;
  if (context.collection) value.collectionName = context.collection;
  if (context.connectionId) value.connection_id = context.connectionId;
  const other = pasted.collection !== undefined && pasted.collection !== context.collection ? pasted.collection : null;
  return { value, otherCollection: other };
}

export interface QueryFile {
  content: string;
  fileName: string;
}

/** The file a "Save File" writes, or the sentence saying why there is none. */
export async function queryFileFor(context: SaveContext): Promise<QueryFile> {
  const { queryType, queryData, collection } = context;
  if (queryType !== "sql" && !collection) throw new Error(T.collectionRequired);
  const name = collection ?? "";
  switch (queryType) {
    case "aggregation": {
      const stages = "aggregation" in queryData ? queryData.aggregation.stages : [];
      if (stages.length === 0) throw new Error(T.noStages);
      return { content: await QueryFileService.generateAggregationQueryContent(name, stages), fileName: `${name}_aggregation.js` };
    }
    case "query":
      if (!("collection" in queryData)) throw new Error(T.noQueryData);
      return { content: QueryFileService.generateCollectionQueryContent(name, queryData.collection), fileName: `${name}_query.js` };
    case "shell": {
      const raw = "shell" in queryData ? queryData.shell.raw : "";
      if (raw.trim() === "") throw new Error(T.noShell);
      return { content: removeShellComments(raw), fileName: `${name}_shell.js` };
    }
    case "sql": {
      const sql = "sql" in queryData ? queryData.sql.query : "";
      if (sql.trim() === "") throw new Error(T.noSql);
      return { content: sql, fileName: "sql_query.sql" };
    }
    default:
      throw new Error(T.unsupportedSave(String(queryType)));
  }
}
