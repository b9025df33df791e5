// Conversion between the stage list of an aggregation tab, the pipeline sent to
// the backend, and pipeline text as the shell writes it. The text is only read by
// the shell query parser, never run.
import { parseShellScript, toShellText, type ParsedQuery } from "./index.ts";

export interface PipelineStage {
  operator: string;
  query: string;
  enabled: boolean;
}

export const PIPELINE_TEXTS = {
  emptyStage: (operator: string) => `Enter a query for ${operator}.`,
  invalidPipeline: "Invalid aggregation pipeline",
  invalidDate: "Invalid date in aggregation pipeline",
  notOnePipeline: "Paste a pipeline array or one aggregate command.",
  optionsUnsupported:
    "Aggregation options are not supported in the stage builder. Use Shell to run this command with its options.",
} as const;

const BARE_LIST_COLLECTION = "__pipeline__";

// Dates and regular expressions as the Extended JSON the backend reads.
export function toExtendedJsonValue(value: unknown): unknown {
  if (value instanceof Date) {
    if (Number.isNaN(value.getTime())) throw new Error(PIPELINE_TEXTS.invalidDate);
    return { $date: value.toISOString() };
  }
  if (value instanceof RegExp) return { $regularExpression: { pattern: value.source, options: value.flags } };
  if (Array.isArray(value)) return value.map(toExtendedJsonValue);
  if (typeof value === "object" && value !== null) {
    const converted: Record<string, unknown> = {};
    for (const [key, member] of Object.entries(value)) converted[key] = toExtendedJsonValue(member);
    return converted;
  }
  return value;
}

async function aggregateCall(text: string): Promise<ParsedQuery | null> {
  const [first] = await parseShellScript(text);
  return first && first.operation === "AGGREGATE" && Array.isArray(first.pipeline) ? first : null;
}

/** The enabled stages as the pipeline sent to the backend; their bodies are read off the page's thread. */
export async function buildAggregationPipeline(collection: string, stages: readonly PipelineStage[]): Promise<unknown[]> {
  const kept = stages.filter((stage) => stage.enabled);
  if (kept.length === 0) return [];
  const written = kept.map((stage) => {
    if (stage.query.trim() === "") throw new Error(PIPELINE_TEXTS.emptyStage(stage.operator));
    // The closing brace on its own line keeps a trailing // comment from swallowing it.
    return `{ ${JSON.stringify(stage.operator)}: ${stage.query}\n}`;
  });
  const call = await aggregateCall(`db.getCollection(${JSON.stringify(collection)}).aggregate([${written.join(",\n")}]);`);
  if (!call) throw new Error(PIPELINE_TEXTS.invalidPipeline);
  return toExtendedJsonValue(call.pipeline) as unknown[];
}

export interface PastedPipeline {
  collection?: string;
  pipeline: unknown[];
}

/** A pasted pipeline or aggregate command, read off the page's thread. */
export async function parsePipelineInput(text: string): Promise<PastedPipeline> {
  const trimmed = text.trim();
  const bareList = trimmed.startsWith("[");
  const source = bareList
    ? `db.getCollection(${JSON.stringify(BARE_LIST_COLLECTION)}).aggregate(${trimmed.replace(/;\s*$/, "").trimEnd()})`
    : text;
  const operations = await parseShellScript(source);
  const [only] = operations;
  if (operations.length !== 1 || !only || only.operation !== "AGGREGATE" || !Array.isArray(only.pipeline)) {
    throw new Error(PIPELINE_TEXTS.notOnePipeline);
  }
  if (only.options !== undefined) throw new Error(PIPELINE_TEXTS.optionsUnsupported);
  const pipeline = toExtendedJsonValue(only.pipeline) as unknown[];
  return bareList ? { pipeline } : { collection: only.collection, pipeline };
}

export async function pipelineToShellCommand(collection: string, stages: readonly PipelineStage[]): Promise<string> {
  const pipeline = await buildAggregationPipeline(collection, stages);
  return `db.getCollection(${JSON.stringify(collection)}).aggregate(${toShellText(pipeline, true)});`;
}
