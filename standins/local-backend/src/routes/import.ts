import multipart from "@fastify/multipart";
import type { FastifyInstance, FastifyRequest } from "fastify";
import { check } from "../connections/access.js";
import type { ConnectionService } from "../connections/service.js";
import { HttpError, badRequest, notFound } from "../errors.js";
import { requestScope } from "../identity.js";
import { parseFile, DELIMITERS, type FileFormat, type JsonType, type Parsed } from "../import/formats.js";
import { IMPORT_MODES, importWork, type ImportMode } from "../import/import-task.js";
import { buildPlan } from "../import/plan.js";
import type { TaskQueue } from "../tasks.js";
import { TASK_NOT_FOUND } from "./tasks.js";

// Uploads are multipart: "file" (the file) and "config" (a JSON text). The whole file is read
// into memory, so its size is capped; a larger one is refused with 413.
export const DEFAULT_IMPORT_MAX_BYTES = 256 * 1024 * 1024;
export const IMPORT_FILE_TOO_LARGE = "The file is larger than the import limit";

const FORMATS: readonly string[] = ["CSV", "EXCEL", "JSON", "JSONL"];
const JSON_TYPES: readonly string[] = ["documents", "single", "lines"];

interface ImportConfig {
  file_format: FileFormat;
  collection_name: string;
  delimiter?: string;
  import_mode: ImportMode;
  json_type?: JsonType;
  type_conversions?: Record<string, string>;
  field_renames?: Record<string, string>;
  batch_size?: number;
}

const isTextMap = (value: unknown): value is Record<string, string> =>
  typeof value === "object" && value !== null && !Array.isArray(value) && Object.values(value).every((v) => typeof v === "string");

function readConfig(text: string | undefined): ImportConfig {
  if (text === undefined) throw badRequest("The form part \"config\" is missing");
  let raw: Record<string, unknown>;
  try {
    raw = JSON.parse(text);
  } catch {
    throw badRequest("The form part \"config\" is not valid JSON");
  }
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) throw badRequest("The form part \"config\" must be a JSON object");
  const format = raw.file_format;
  if (typeof format !== "string" || !FORMATS.includes(format)) throw badRequest("file_format must be CSV, EXCEL, JSON or JSONL");
  const name = raw.collection_name;
  if (typeof name !== "string" || name.trim() === "") throw badRequest("collection_name is required");
  if (name.includes("$") || name.includes("\0") || name.startsWith("system.")) throw badRequest(`Invalid collection name: ${name}`);
  const mode = raw.import_mode ?? "skip";
  if (typeof mode !== "string" || !(IMPORT_MODES as readonly string[]).includes(mode)) {
    throw badRequest("import_mode must be override, skip, create_new or merge");
  }
  if (raw.delimiter !== undefined && (typeof raw.delimiter !== "string" || !(raw.delimiter in DELIMITERS))) {
    throw badRequest("delimiter must be COMMA, TAB, SEMICOLON or PIPE");
  }
  if (raw.json_type !== undefined && (typeof raw.json_type !== "string" || !JSON_TYPES.includes(raw.json_type))) {
    throw badRequest("json_type must be documents, single or lines");
  }
  for (const key of ["type_conversions", "field_renames"] as const) {
    if (raw[key] !== undefined && !isTextMap(raw[key])) throw badRequest(`${key} must map field names to texts`);
  }
  const batch = raw.batch_size;
  if (batch !== undefined && (typeof batch !== "number" || !Number.isInteger(batch) || batch < 1)) {
    throw badRequest("batch_size must be a whole number above 0");
  }
  return { ...(raw as unknown as ImportConfig), import_mode: mode as ImportMode };
}

async function readUpload(request: FastifyRequest, maxBytes: number): Promise<{ file: Buffer; config: ImportConfig }> {
  if (!request.isMultipart()) throw badRequest("An upload needs a multipart form with \"file\" and \"config\"");
  let file: Buffer | undefined;
  let configText: string | undefined;
  try {
    for await (const part of request.parts()) {
      if (part.type === "file") {
        if (part.fieldname === "file") file = await part.toBuffer();
        else await part.toBuffer();
      } else if (part.fieldname === "config") configText = String(part.value);
    }
  } catch (error) {
    if ((error as { statusCode?: number }).statusCode === 413) {
      throw new HttpError(413, `${IMPORT_FILE_TOO_LARGE} of ${maxBytes} bytes`, "FILE_TOO_LARGE");
    }
    throw error;
  }
  const config = readConfig(configText);
  if (!file) throw badRequest("The form part \"file\" is missing");
  return { file, config };
}

function parseUpload(file: Buffer, config: ImportConfig): Promise<Parsed> {
  // the analysis asks with "JSON" and the JSON type; the import with "JSONL" for lines
  const format = config.file_format === "JSON" && config.json_type === "lines" ? "JSONL" : config.file_format;
  return parseFile(file, { format, delimiter: config.delimiter, jsonType: config.json_type });
}

/** The cap from LOCAL_BACKEND_IMPORT_MAX_BYTES (tests set a small one), else the default. */
export function importMaxBytes(env: NodeJS.ProcessEnv = process.env): number {
  const value = Number(env.LOCAL_BACKEND_IMPORT_MAX_BYTES);
  return Number.isInteger(value) && value > 0 ? value : DEFAULT_IMPORT_MAX_BYTES;
}

export function importRoutes(connections: ConnectionService, tasks: TaskQueue, maxBytes = importMaxBytes()) {
  return async (app: FastifyInstance): Promise<void> => {
    await app.register(multipart, { limits: { fileSize: maxBytes, files: 1, fields: 4, fieldSize: 1024 * 1024 } });

    // The target collection comes in the form, so a shared connection's limit is checked here.
    const target = (request: FastifyRequest<{ Params: { c: string; db: string } }>, collection: string) => {
      const scope = requestScope(request);
      const limit = connections.limitOf(scope, request.params.c);
      if (limit) check(limit, { connectionId: request.params.c, database: request.params.db, collections: [collection], write: true });
      return connections.client(scope, request.params.c).db(request.params.db).collection(collection);
    };

    app.post<{ Params: { c: string; db: string } }>("/data/:c/:db/import-plan", async (request) => {
      const { file, config } = await readUpload(request, maxBytes);
      target(request, config.collection_name);
      const parsed = await parseUpload(file, config);
      if (!parsed.ok) throw badRequest(parsed.error);
      return buildPlan(parsed.rows, parsed.fields, file.length);
    });

    app.post<{ Params: { c: string; db: string } }>("/data/:c/:db/import", async (request) => {
      const { file, config } = await readUpload(request, maxBytes);
      const collection = target(request, config.collection_name);
      const parsed = await parseUpload(file, config);
      const rows = parsed.ok ? parsed.rows : [];
      const work = parsed.ok
        ? importWork({
            collection,
            rows,
            mode: config.import_mode,
            typeConversions: config.type_conversions,
            fieldRenames: config.field_renames,
            batchSize: config.batch_size,
          })
        : async () => {
            throw new Error(parsed.error);
          };
      const record = tasks.submit(requestScope(request).uid, "import", rows.length, work, {
        connection_id: request.params.c,
        database: request.params.db,
      });
      return { task_id: record.task_id, queue_position: record.queue_position, total_documents: rows.length };
    });

    app.post<{ Params: { c: string; t: string } }>("/data/:c/import/:t/cancel", async (request) => {
      const { uid } = requestScope(request);
      const current = tasks.status(request.params.t, uid);
      if (!current || current.type !== "import" || current.destination?.connection_id !== request.params.c) throw notFound(`${TASK_NOT_FOUND}: ${request.params.t}`, "TASK_NOT_FOUND");
      const { outcome, record } = tasks.abort(request.params.t, uid);
      if (outcome === "already_finished") throw new HttpError(409, `Task already ${record!.status}`, "TASK_FINISHED");
      return { success: true, task_id: request.params.t, status: outcome, task: record };
    });
  };
}
