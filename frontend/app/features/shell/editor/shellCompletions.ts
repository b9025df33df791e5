// What the shell editor offers at the cursor, decided from the text before it.
import { snippetCompletion, type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";

export const DATABASE_METHODS: ReadonlyArray<[string, string]> = [
  ["getCollection", "Get collection by name"],
  ["getMongo", "Get the connection object"],
  ["getSiblingDB", "Get another database on the same connection"],
  ["getCollectionNames", "List collection names"],
  ["getCollectionInfos", "List collection information"],
  ["getProfilingStatus", "Get the profiler settings"],
  ["getLogComponents", "Get the log verbosity settings"],
  ["getReplicationInfo", "Get the oplog status"],
  ["getShardVersion", "Get the shard version"],
  ["getShardDistribution", "Get the shard distribution"],
  ["getRole", "Get a role"],
  ["getRoles", "List roles"],
  ["getUser", "Get a user"],
  ["getUsers", "List users"],
  ["serverStatus", "Get the server status"],
  ["version", "Get the server version"],
  ["createCollection", "Create a collection"],
  ["dropCollection", "Drop a collection"],
  ["createIndex", "Create an index"],
  ["dropIndex", "Drop an index"],
  ["listCollections", "List collections"],
  ["runCommand", "Run a database command"],
  ["stats", "Get database statistics"],
  ["dropDatabase", "Drop the current database"],
];

export const COLLECTION_METHODS = [
  "find", "findOne", "insertOne", "insertMany", "updateOne", "updateMany", "deleteOne", "deleteMany", "aggregate", "count",
  "distinct", "createIndex", "dropIndex", "getIndexes", "stats", "rename", "drop", "bulkWrite", "watch", "validate",
] as const;

export const AGGREGATION_STAGES = [
  "$addFields", "$bucket", "$bucketAuto", "$collStats", "$count", "$facet", "$geoNear", "$graphLookup", "$group",
  "$indexStats", "$limit", "$lookup", "$match", "$merge", "$out", "$planCacheStats", "$project", "$redact",
  "$replaceRoot", "$sort", "$unwind", "$unionWith", "$skip",
] as const;

export const VALUE_SNIPPETS = ["ObjectId()", "ISODate()", "new Date()", "NumberInt()", "NumberLong()", "NumberDecimal()"] as const;

const FUNCTION_SNIPPETS: Completion[] = [
  snippetCompletion("function ${name}(${params}) {\n\t${}\n}", { label: "function", type: "keyword" }),
  snippetCompletion("forEach(${item} => {\n\t${}\n})", { label: "forEach", type: "method" }),
  snippetCompletion("map(${item} => ${})", { label: "map", type: "method" }),
  snippetCompletion("filter(${item} => ${})", { label: "filter", type: "method" }),
  snippetCompletion("reduce((${acc}, ${item}) => ${}, ${initial})", { label: "reduce", type: "method" }),
];

function stageBody(stage: string, collection: string): string {
  if (stage === "$unionWith") return `{ $unionWith: { coll: ${JSON.stringify(collection)}, pipeline: [\${}] } }`;
  return `{ ${stage}: {\${}} }`;
}

const unclosed = (text: string, opener: string, open: string, close: string) => {
  const at = text.lastIndexOf(opener);
  if (at < 0) return false;
  const rest = text.slice(at);
  return rest.split(open).length > rest.split(close).length;
};

export interface ShellCompletionSet {
  options: Completion[];
  /** Where the replaced text starts, counted back from the cursor. */
  back: number;
}

// The five contexts, most specific first; the first that applies decides.
export function shellCompletionsFor(before: string, collection: string): ShellCompletionSet | null {
  const word = /[\w$]*$/.exec(before)?.[0] ?? "";
  const head = before.slice(0, before.length - word.length);
  if (/\bdb\.$/.test(head) && !/\.\s*db\.$/.test(head)) {
    return {
      back: word.length,
      options: DATABASE_METHODS.map(([name, detail]) => ({ label: name, apply: `${name}()`, detail, type: "method" })),
    };
  }
  if (/db\.getCollection\(\s*(["'])[^"']*\1\s*\)\.$/.test(head) || /\bdb\.[A-Za-z_$][\w$]*\.$/.test(head)) {
    return {
      back: word.length,
      options: COLLECTION_METHODS.map((name) => ({
        label: name,
        apply: name === "aggregate" ? "aggregate([{}])" : `${name}({})`,
        detail: "Collection Method",
        info: `Performs ${name} on collection`,
        type: "method",
      })),
    };
  }
  const inPipeline = unclosed(before, "aggregate([", "[", "]");
  if (inPipeline && /[{$[,\s]$|\$[\w]*$/.test(before)) {
    const stages = AGGREGATION_STAGES.map((stage) =>
      snippetCompletion(stageBody(stage, collection), { label: stage, detail: "Aggregation Stage", type: "keyword" }),
    );
    return { back: Math.max(1, word.length), options: [...stages, ...valueOptions()] };
  }
  if (inPipeline || unclosed(before, "find({", "{", "}")) return { back: word.length, options: valueOptions() };
  if (/\bfunction\s+[\w$]*$/.test(before) || (head.endsWith(".") && word.length > 0)) return { back: word.length, options: FUNCTION_SNIPPETS };
  return null;
}

function valueOptions(): Completion[] {
  return VALUE_SNIPPETS.map((label) => ({ label, apply: label, detail: "MongoDB Value", type: "constant" }));
}

export function shellCompletionSource(collection: () => string) {
  return (context: CompletionContext): CompletionResult | null => {
    const line = context.state.doc.lineAt(context.pos);
    const before = context.state.sliceDoc(0, context.pos);
    const found = shellCompletionsFor(before, collection());
    if (!found) return null;
    const seen = new Set<string>();
    const options = found.options.filter((option) => !seen.has(option.label) && seen.add(option.label));
    return { from: Math.max(line.from, context.pos - found.back), options };
  };
}
