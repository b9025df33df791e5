// The AI assistant's settings, intents and results.
export type AiQueryType = "find" | "aggregation";

export interface AiContextConfig {
  exclude_values: boolean;
  query_intents: string[];
  include_statistics: boolean;
  trim_values: boolean;
  max_string_length: number;
  max_array_items: number;
  infer_relationships: boolean;
  selected_collections_for_agg: string[];
}

export const BASE_AI_CONTEXT_CONFIG: AiContextConfig = {
  exclude_values: false,
  query_intents: [],
  include_statistics: true,
  trim_values: true,
  max_string_length: 100,
  max_array_items: 5,
  infer_relationships: true,
  selected_collections_for_agg: [],
};

/** The settings a dialog opens with: samples left out, the current collection chosen for pipelines. */
export function openingConfig(queryType: AiQueryType, collection: string | undefined): AiContextConfig {
  return {
    ...BASE_AI_CONTEXT_CONFIG,
    exclude_values: true,
    selected_collections_for_agg: queryType === "aggregation" && collection ? [collection] : [],
  };
}

export const QUERY_INTENTS = [
  { value: "filter", label: "Filter Data", description: "Optimize for filtering records" },
  { value: "group", label: "Group & Aggregate", description: "Optimize for grouping and aggregation operations" },
  { value: "sort", label: "Sort Results", description: "Optimize for sorting and ordering" },
  { value: "join", label: "Join Collections", description: "Optimize for collection relationships (aggregation)" },
  { value: "analyze", label: "Data Analysis", description: "Optimize for statistical analysis" },
  { value: "custom", label: "Custom", description: "Custom intent, specify in natural language" },
] as const;

/** The config as JSON with its two lists sorted, so equal settings give equal keys. */
export function configFingerprint(config: AiContextConfig): string {
  return JSON.stringify({
    ...config,
    query_intents: [...config.query_intents].sort(),
    selected_collections_for_agg: [...config.selected_collections_for_agg].sort(),
  });
}

export interface LoadedAiContext {
  data: unknown;
  key: string;
  revision: number;
}

export interface AiFindQuery {
  filter: Record<string, unknown>;
  projection: Record<string, unknown>;
  sort: Record<string, unknown>;
  limit: number;
  skip: number;
  originalShellString: string;
}

export type AiPipeline = Record<string, unknown>[] & { originalShellString?: string };

export interface AiGeneratedResult {
  query: AiFindQuery | AiPipeline;
  prompt: string;
  contextRevision: number;
}

export interface AiFlagsInput {
  context: LoadedAiContext | null;
  result: AiGeneratedResult | null;
  config: AiContextConfig;
  question: string;
  loading: boolean;
  generating: boolean;
}

export function aiFlags({ context, result, config, question, loading, generating }: AiFlagsInput) {
  const contextStale = context !== null && context.key !== configFingerprint(config);
  const trimmed = question.trim();
  const resultCurrent =
    result !== null && context !== null && !contextStale && result.prompt === trimmed && result.contextRevision === context.revision;
  const canGenerate = trimmed !== "" && context !== null && !contextStale && !loading && !generating;
  return { contextStale, resultCurrent, canGenerate };
}
