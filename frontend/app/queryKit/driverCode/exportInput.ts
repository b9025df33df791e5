// The records the collection and aggregation views hand to the export dialog,
// and the small readers of that input.
export type ExportInput =
  | { exportMode: "Query"; filter: string; project?: string; sort?: string; skip?: string; limit?: string }
  | { exportMode: "Pipeline"; aggregation: string };

export interface FindQueryState {
  query: string;
  projection: string;
  sort: string;
  skip: string | number;
  pageSize: string | number;
}

const textOrAbsent = (text: string) => (text.trim() === "" ? undefined : text.trim());

export function queryInputForFind(state: FindQueryState): ExportInput {
  const input: ExportInput = { exportMode: "Query", filter: state.query.trim() || "{}" };
  const project = textOrAbsent(state.projection);
  const sort = textOrAbsent(state.sort);
  const skip = textOrAbsent(String(state.skip));
  const limit = textOrAbsent(String(state.pageSize));
  if (project !== undefined) input.project = project;
  if (sort !== undefined) input.sort = sort;
  if (skip !== undefined) input.skip = skip;
  if (limit !== undefined) input.limit = limit;
  return input;
}

export function pipelineInputForStages(stages: readonly { operator: string; query: string; enabled?: boolean }[]): ExportInput {
  const written = stages.filter((stage) => stage.enabled !== false).map((stage) => `{${JSON.stringify(stage.operator)}: ${stage.query.trim()}}`);
  return { exportMode: "Pipeline", aggregation: `[${written.join(",\n")}]` };
}

export function exportConnectionInfo({ database, collection }: { database: string; collection: string }) {
  return { uri: "mongodb://localhost:27017", namespace: `${database}.${collection}` };
}

export function getMainInputString(input: ExportInput): string {
  return input.exportMode === "Pipeline" ? input.aggregation : input.filter;
}

export function basicPrettify(text: string): string {
  if (text === "") return "{}";
  const trimmed = text.trim();
  const bracketed = (trimmed.startsWith("{") && trimmed.endsWith("}")) || (trimmed.startsWith("[") && trimmed.endsWith("]"));
  if (!bracketed) return text;
  try {
    return JSON.stringify(JSON.parse(trimmed), null, 2);
  } catch {
    return text;
  }
}

export function countAggregationStages(text: string): number {
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.length : 0;
  } catch {
    return -1;
  }
}
