// A data source's dataset: the query's documents read once, each chosen field written as a typed
// column into a file (JSON lines, the column list first) and handed to the cloud service, which
// keeps the rows for the report queries and turns the source "ready" (or "error").
import { mkdir, rename, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import type { CloudApi, CloudCaller } from "../connections/cloud.js";
import { valueAt, type DocumentSource } from "../exports/export-source.js";
import type { TaskContext } from "../tasks.js";
import { cellOf } from "./field-types.js";
import type { PlanColumn } from "./plan-form.js";

export const GENERATION_TASK = "data-source-generation";
export const GENERATION_ABORTED = "Data source generation stopped";
const PROGRESS_EVERY = 500;

export interface Generation {
  source: DocumentSource;
  columns: PlanColumn[];
  dataSourceId: string;
  folder: string;
  cloud: CloudApi;
  caller: CloudCaller;
}

async function writeDataset(file: string, columns: PlanColumn[], rows: unknown[][]): Promise<void> {
  await mkdir(path.dirname(file), { recursive: true });
  const lines = [JSON.stringify(columns.map((c) => ({ name: c.name, type: c.columnType, field: c.path }))), ...rows.map((row) => JSON.stringify(row))];
  const partial = `${file}.partial`;
  await writeFile(partial, lines.join("\n") + "\n");
  await rename(partial, file);
}

export async function generate(job: Generation, context: TaskContext): Promise<Record<string, unknown>> {
  const file = path.join(job.folder, `${job.dataSourceId}.jsonl`);
  try {
    const total = await job.source.count();
    context.progress({ total, phase: "reading", message: "Reading documents..." });
    const rows: unknown[][] = [];
    for await (const document of job.source.documents(context.signal)) {
      rows.push(job.columns.map((column) => cellOf(valueAt(document, column.path), column.type)));
      if (rows.length % PROGRESS_EVERY === 0) context.progress({ processed: rows.length });
    }
    if (context.signal.aborted) throw new Error(GENERATION_ABORTED);
    context.progress({ processed: rows.length, total: Math.max(total, rows.length), phase: "writing", message: "Writing the dataset..." });
    await writeDataset(file, job.columns, rows);
    context.progress({ phase: "uploading", message: "Registering the data source..." });
    await job.cloud.call(job.caller, "PUT", `/data-sources/${encodeURIComponent(job.dataSourceId)}/generated`, {
      status: "ready",
      columns: job.columns.map((c) => ({ name: c.name, type: c.columnType })),
      rows,
    });
    context.progress({ phase: "completed", message: "Data source ready" });
    return { dataSourceId: job.dataSourceId, data_source_id: job.dataSourceId, rows: rows.length, entityType: "data_source" };
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    await rm(file, { force: true });
    // The source must not stay "generating" for ever; a cloud that cannot hear this leaves it so.
    await job.cloud.call(job.caller, "PUT", `/data-sources/${encodeURIComponent(job.dataSourceId)}/generated`, { status: "error", message }).catch(() => undefined);
    throw error;
  }
}
