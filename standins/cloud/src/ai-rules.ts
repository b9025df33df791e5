import { ApiError } from "./envelope.js";

// The stand-in's AI query generation: a fixed rule set over the question and the field and
// collection names the context carries, so every answer is predictable. See the README.
export type QueryType = "find" | "aggregation";

export const invalidRequest = (message: string, field?: string) => new ApiError(400, message, "AI_INVALID_REQUEST", field);
// A well-formed question that no rule reads is not a bad request: the caller should rephrase
// it, not rebuild its context, so it has a code of its own.
export const notUnderstood = (message: string) => new ApiError(422, message, "AI_QUESTION_NOT_UNDERSTOOD", "naturalLanguageQuery");

type Doc = Record<string, unknown>;

const isObject = (value: unknown): value is Doc => value !== null && typeof value === "object" && !Array.isArray(value);

interface Known {
  collection: string;
  fields: string[];
  collections: string[];
  relations: { from: string; field: string; to: string }[];
}

function fieldNamesOf(context: Doc): string[] {
  const fields = Array.isArray(context.fields) ? context.fields : [];
  return fields.map((field) => (isObject(field) && typeof field.name === "string" ? field.name : "")).filter((name) => name !== "");
}

// A find context names one collection; an aggregation context lists `collections_context`.
function known(context: Doc): Known {
  if (Array.isArray(context.collections_context)) {
    const entries = context.collections_context.filter(isObject);
    const names = entries.map((entry) => String(entry.collection_name ?? ""));
    const relations = entries.flatMap((entry) =>
      (Array.isArray(entry.relations) ? entry.relations.filter(isObject) : []).map((relation) => ({
        from: String(entry.collection_name ?? ""),
        field: String(relation.field ?? ""),
        to: String(relation.collection ?? ""),
      })),
    );
    return { collection: names[0] ?? "collection", fields: entries.length ? fieldNamesOf(entries[0]) : [], collections: names, relations };
  }
  return { collection: String(context.collection_name ?? "collection"), fields: fieldNamesOf(context), collections: [], relations: [] };
}

// The known name a word of the question stands for (any letter case); longest names first so
// "order_total" wins over "order".
function nameIn(words: string, names: string[]): string | undefined {
  const lower = words.toLowerCase();
  return [...names].sort((a, b) => b.length - a.length).find((name) => name.toLowerCase() === lower);
}

function scalar(text: string): unknown {
  const trimmed = text.trim().replace(/^["']|["']$/g, "");
  if (/^-?\d+(\.\d+)?$/.test(trimmed)) return Number(trimmed);
  if (trimmed === "true" || trimmed === "false") return trimmed === "true";
  if (trimmed === "null") return null;
  return trimmed;
}

const NAME = "([A-Za-z_][\\w.]*)";

interface Parts {
  filter: Doc;
  projection?: Doc;
  sort?: Doc;
  limit?: number;
  stages: Doc[];
}

function read(question: string, names: Known): Parts {
  const parts: Parts = { filter: {}, stages: [] };
  const field = (word: string) => nameIn(word, names.fields);

  for (const match of question.matchAll(new RegExp(`where ${NAME} is ("[^"]*"|'[^']*'|[^\\s,]+)`, "gi"))) {
    const name = field(match[1]);
    if (name) parts.filter[name] = scalar(match[2]);
  }
  for (const match of question.matchAll(new RegExp(`${NAME} (?:is )?(greater|more|less|fewer) than (-?\\d+(?:\\.\\d+)?)`, "gi"))) {
    const name = field(match[1]);
    if (!name) continue;
    const operator = /greater|more/i.test(match[2]) ? "$gt" : "$lt";
    const previous = isObject(parts.filter[name]) ? (parts.filter[name] as Doc) : {};
    parts.filter[name] = { ...previous, [operator]: Number(match[3]) };
  }
  const sorted = new RegExp(`sorted by ${NAME}( desc(?:ending)?| asc(?:ending)?)?`, "i").exec(question);
  if (sorted && field(sorted[1])) parts.sort = { [field(sorted[1])!]: /desc/i.test(sorted[2] ?? "") ? -1 : 1 };
  const top = /\btop (\d+)\b/i.exec(question);
  if (top) parts.limit = Number(top[1]);
  const only = /\bonly ([\w., ]+?)(?:$|[;:!?]| where | sorted | top )/i.exec(question);
  if (only) {
    const chosen = only[1].split(/\s*(?:,|\band\b)\s*/i).map(field).filter((name): name is string => name !== undefined);
    if (chosen.length) parts.projection = Object.fromEntries(chosen.map((name) => [name, 1]));
  }
  const join = new RegExp(`\\bjoin ${NAME}`, "i").exec(question);
  if (join) {
    const target = nameIn(join[1], names.collections);
    if (target) {
      const relation = names.relations.find((entry) => entry.from === names.collection && entry.to === target);
      parts.stages.push({
        $lookup: relation
          ? { from: target, localField: relation.field, foreignField: "_id", as: target }
          : { from: target, localField: "_id", foreignField: `${names.collection}_id`, as: target },
      });
    }
  }
  const countBy = new RegExp(`\\bcount by ${NAME}`, "i").exec(question);
  if (countBy && field(countBy[1])) parts.stages.push({ $group: { _id: `$${field(countBy[1])}`, count: { $sum: 1 } } });
  const average = new RegExp(`\\baverage ${NAME} by ${NAME}`, "i").exec(question);
  if (average && field(average[1]) && field(average[2])) {
    parts.stages.push({ $group: { _id: `$${field(average[2])}`, average: { $avg: `$${field(average[1])}` } } });
  }
  return parts;
}

const target = (collection: string) => (/^[A-Za-z_]\w*$/.test(collection) ? `db.${collection}` : `db.getCollection(${JSON.stringify(collection)})`);

const fence = (text: string) => "```mongodb\n" + text + "\n```";

/** The answer text for a question, or AI_QUESTION_NOT_UNDERSTOOD when no rule applies. */
export function generateQuery(context: Doc, question: string, queryType: QueryType): string {
  const names = known(context);
  const parts = read(question, names);
  const hasFilter = Object.keys(parts.filter).length > 0;
  if (queryType === "find") {
    if (parts.stages.length > 0) throw invalidRequest("The question needs an aggregation pipeline", "queryType");
    if (!hasFilter && !parts.projection && !parts.sort && parts.limit === undefined) throw notUnderstood("No query could be generated for the question");
    let text = `${target(names.collection)}.find(${JSON.stringify(parts.filter)}${parts.projection ? `, ${JSON.stringify(parts.projection)}` : ""})`;
    if (parts.sort) text += `.sort(${JSON.stringify(parts.sort)})`;
    if (parts.limit !== undefined) text += `.limit(${parts.limit})`;
    return fence(text);
  }
  const pipeline: Doc[] = [];
  if (hasFilter) pipeline.push({ $match: parts.filter });
  pipeline.push(...parts.stages);
  if (parts.sort) pipeline.push({ $sort: parts.sort });
  if (parts.projection) pipeline.push({ $project: parts.projection });
  if (parts.limit !== undefined) pipeline.push({ $limit: parts.limit });
  if (pipeline.length === 0) throw notUnderstood("No pipeline could be generated for the question");
  return fence(`${target(names.collection)}.aggregate(${JSON.stringify(pipeline, null, 2)})`);
}
