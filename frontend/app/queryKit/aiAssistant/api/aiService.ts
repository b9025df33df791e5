import { cloudApi } from "../../../shared/cloud/client.ts";
import { HttpAnswer, toApiRequestError } from "../../../shared/cloud/errors.ts";
import { parseShellScript, toShellText } from "../../../shared/shellParser/index.ts";
import type { AiFindQuery, AiPipeline, AiQueryType } from "./types.ts";

export const AI_REQUEST_FAILED = "AI request failed";
export const AI_UNUSABLE_QUERY = "AI returned an unusable query";
export const AI_INVALID_RESPONSE = "AI_INVALID_RESPONSE";

/** A failed AI call: the HTTP status (0 without an answer), the reply's or transport's code, the reply. */
export class AiRequestError extends Error {
  override readonly name = "AiRequestError";
  constructor(
    message: string,
    readonly status: number,
    readonly code: string | null,
    readonly payload: unknown,
  ) {
    super(message);
  }
}

export interface GenerateBody {
  context: unknown;
  naturalLanguageQuery: string;
  queryType: AiQueryType;
}

export const AiService = {
  async generateQuery(body: GenerateBody): Promise<{ query: unknown }> {
    let answer: HttpAnswer;
    try {
      answer = await cloudApi.post("/ai/generate-query", body);
    } catch (error) {
      const payload = error instanceof HttpAnswer ? error.body : null;
      const failure = toApiRequestError(error, AI_REQUEST_FAILED);
      throw new AiRequestError(AI_REQUEST_FAILED, failure.status, failure.code, payload);
    }
    const reply = answer.body as { success?: unknown; data?: { query?: unknown }; code?: unknown } | null;
    if (answer.status >= 400 || reply === null || typeof reply !== "object" || reply.success !== true || reply.data === null || typeof reply.data !== "object") {
      throw new AiRequestError(AI_REQUEST_FAILED, answer.status, typeof reply?.code === "string" ? reply.code : null, reply);
    }
    return { query: reply.data.query };
  },
};

const FENCE = /^```(?:js|javascript|mongodb)?[ \t]*\r?\n?([\s\S]*?)\r?\n?```$/i;

const isPlainObject = (value: unknown): value is Record<string, unknown> => {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
};

class Unusable extends Error {}
const refuse = (message: string): never => {
  throw new Unusable(message);
};

function shellTextOf(value: unknown): string {
  try {
    return toShellText(value);
  } catch {
    return refuse("AI returned invalid query fields.");
  }
}

async function validated(raw: unknown, queryType: AiQueryType): Promise<AiFindQuery | AiPipeline> {
  if (typeof raw !== "string" || raw.trim() === "") refuse("AI returned an empty query.");
  let text = (raw as string).trim();
  const fenced = FENCE.exec(text);
  if (fenced) text = (fenced[1] ?? "").trim();
  if (queryType === "find" && text.startsWith("{")) text = `db.collection.find(${text})`;
  if (queryType === "aggregation" && text.startsWith("[")) text = `db.collection.aggregate(${text})`;
  if (!/\.(find|findOne|aggregate)\s*\(/.test(text)) refuse("AI did not return a supported query.");
  let operations;
  try {
    operations = await parseShellScript(text);
  } catch (error) {
    return refuse(error instanceof Error ? error.message : String(error));
  }
  const operation = operations.length === 1 ? operations[0] : undefined;
  if (operation === undefined) return refuse("AI must return one query.");

  if (queryType === "find") {
    if (operation.operation !== "FIND" && operation.operation !== "FIND_ONE") refuse("AI returned a different operation.");
    const filter = operation.filter ?? {};
    if (!isPlainObject(filter)) refuse("AI returned invalid query fields.");
    for (const part of [operation.projection, operation.sort]) {
      if (part !== undefined && part !== null && !isPlainObject(part)) refuse("AI returned invalid query fields.");
    }
    const limit = operation.operation === "FIND_ONE" ? 1 : (operation.limit ?? 100);
    const skip = operation.skip ?? 0;
    for (const number of [limit, skip]) if (!Number.isSafeInteger(number) || number < 0) refuse("AI returned invalid pagination.");
    const projection = (operation.projection ?? {}) as Record<string, unknown>;
    const sort = (operation.sort ?? {}) as Record<string, unknown>;
    [filter, projection, sort].forEach(shellTextOf);
    return { filter: filter as Record<string, unknown>, projection, sort, limit, skip, originalShellString: text };
  }

  const pipeline = operation.pipeline;
  if (
    operation.operation !== "AGGREGATE" ||
    !Array.isArray(pipeline) ||
    pipeline.length === 0 ||
    !pipeline.every((stage) => isPlainObject(stage) && Object.keys(stage).length === 1 && Object.keys(stage)[0]?.startsWith("$"))
  ) {
    refuse("AI returned an invalid aggregation pipeline.");
  }
  shellTextOf(pipeline);
  const result = [...(pipeline as Record<string, unknown>[])] as AiPipeline;
  result.originalShellString = text;
  return result;
}

/** Asks for a query and accepts only one find (or one pipeline) the editor can take as it is. */
export async function generateAiQuery(body: GenerateBody): Promise<AiFindQuery | AiPipeline> {
  const { query } = await AiService.generateQuery(body);
  try {
    return await validated(query, body.queryType);
  } catch (error) {
    if (!(error instanceof Unusable)) throw error;
    const failure = new AiRequestError(AI_UNUSABLE_QUERY, 422, AI_INVALID_RESPONSE, { reason: error.message });
    throw failure;
  }
}

