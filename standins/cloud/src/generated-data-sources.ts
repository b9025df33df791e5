import type { Clock } from "./clock.js";
import type { DataSourceRecord } from "./data-source-store.js";
import { DATA_SOURCE_TEXTS, MAX_INGEST_ROWS, type DataSourceCaller } from "./data-sources.js";
import { ApiError, validationError } from "./envelope.js";
import type { CloudStore } from "./store.js";
import type { Body } from "./validation.js";

// Data sources the local backend generates from a MongoDB query: it registers the source when the
// generation starts (new, or an existing one turned "generating" again) and hands over the rows,
// or the failure, when the generation ends.
export const GENERATED_TEXTS = {
  sourceType: "source_type must be collection, aggregation or shell",
  columns: "columns must be a list of {name, type}",
  rows: "rows must be a list of rows as long as columns",
  tooManyRows: `A generated data source holds at most ${MAX_INGEST_ROWS} rows`,
  notGenerated: "Only a data source made from a query can be generated",
  status: "status must be ready or error",
} as const;

const SOURCE_TYPES = ["collection", "aggregation", "shell"] as const;
const COLUMN_TYPES = new Set(["BIGINT", "DOUBLE", "BOOLEAN", "TIMESTAMP", "VARCHAR"]);
const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");
const object = (value: unknown) => (typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined);

export class GeneratedDataSources {
  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
  ) {}

  private existing(caller: DataSourceCaller, id: string): DataSourceRecord {
    const found = this.store.dataSources.find(caller.orgId, id);
    if (!found) throw new ApiError(404, DATA_SOURCE_TEXTS.notFound, "NOT_FOUND");
    if (found.record.source_type === "upload") throw validationError(GENERATED_TEXTS.notGenerated, "data_source_id");
    return found.record;
  }

  /** A new source, or the given one again, in "generating" with the query that makes it. */
  start(caller: DataSourceCaller, input: Body): DataSourceRecord {
    const sourceType = text(input.source_type) || "collection";
    if (!(SOURCE_TYPES as readonly string[]).includes(sourceType)) throw validationError(GENERATED_TEXTS.sourceType, "source_type");
    const fields = {
      connection_id: text(input.connection_id),
      database_name: text(input.database_name),
      collection_name: text(input.collection_name),
      query_metadata: object(input.query_metadata) ?? {},
    };
    const generating = { status: "generating" as const, phase: "generating", last_error: null, error_code: null, warnings: [] };
    const id = text(input.data_source_id);
    if (id) {
      const record = this.existing(caller, id);
      return this.store.dataSources.save(caller.orgId, { ...record, ...fields, ...generating });
    }
    const name = text(input.name);
    if (!name) throw validationError(DATA_SOURCE_TEXTS.name, "name");
    return this.store.dataSources.create(caller.orgId, caller.userId, {
      name,
      description: text(input.description),
      source_type: sourceType as DataSourceRecord["source_type"],
      ...fields,
      ...generating,
    });
  }

  /** The generation's end: "ready" with its columns and rows, or "error" with its message. */
  finish(caller: DataSourceCaller, id: string, input: Body): DataSourceRecord {
    const record = this.existing(caller, id);
    if (input.status === "error") {
      const message = text(input.message) || "Generation failed";
      return this.store.dataSources.save(caller.orgId, { ...record, status: "error", phase: "failed", last_error: message, error_code: "GENERATION_FAILED" });
    }
    if (input.status !== "ready") throw validationError(GENERATED_TEXTS.status, "status");
    const columns = Array.isArray(input.columns) ? input.columns.map(object) : [];
    if (columns.length === 0 || columns.some((c) => !c || !text(c.name) || !COLUMN_TYPES.has(text(c.type)))) {
      throw validationError(GENERATED_TEXTS.columns, "columns");
    }
    const rows = input.rows;
    if (!Array.isArray(rows) || rows.some((row) => !Array.isArray(row) || row.length !== columns.length)) throw validationError(GENERATED_TEXTS.rows, "rows");
    if (rows.length > MAX_INGEST_ROWS) throw validationError(GENERATED_TEXTS.tooManyRows, "rows");
    return this.store.dataSources.save(
      caller.orgId,
      {
        ...record,
        status: "ready",
        phase: "ready",
        last_error: null,
        error_code: null,
        row_count: rows.length,
        dataframe_schema: { columns: columns.map((c) => ({ name: text(c!.name), type: text(c!.type) })) },
        last_generated_at: this.clock.nowSeconds(),
      },
      rows as unknown[][],
    );
  }
}
