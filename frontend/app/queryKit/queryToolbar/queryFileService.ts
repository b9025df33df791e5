// Query files (.js, .sql): read through the shell query parser, never run; written from the
// tab's query with collection names JSON-quoted so a quote in a name cannot change the script.
import { buildAggregationPipeline, type PipelineStage } from "../../shared/shellParser/pipelineText.ts";
import { isDesktopApp, openDialog, saveDialog, writeTextFile } from "../../shared/native/index.ts";
import { parseShellScript, toShellText } from "../../shared/shellParser/index.ts";
import type { QueryType } from "./savedQueries/savedQueryService.ts";

export const QUERY_FILE_TEXTS = {
  invalidType: (extensions: readonly string[]) => `Invalid file type. Only ${extensions.join(", ")} files are allowed.`,
  empty: "File is empty or contains only whitespace.",
  noOperations: "No valid MongoDB operations found in the file.",
  invalidPipeline: "Invalid aggregation pipeline format.",
  unsupportedParse: (type: string) => `Unsupported query type for parsing: ${type}`,
  parserError: "Parser error: ",
  parseFailed: "Failed to parse file content: ",
  saveFailed: "Failed to save file: ",
  javascriptFiles: "JavaScript Files",
  sqlFiles: "SQL Files",
} as const;

export interface CollectionQueryData {
  filter?: unknown;
  projection?: unknown;
  sort?: unknown;
}

export type LoadedFile = string | PipelineStage[] | CollectionQueryData;

export interface LoadFileOptions {
  allowedExtensions: readonly string[];
  parse: boolean;
  queryType: QueryType;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const isEmptyObject = (value: unknown) =>
  value === undefined || value === null || (typeof value === "object" && Object.keys(value as object).length === 0);

export function mimeTypeOf(fileName: string): string {
  return fileName.toLowerCase().endsWith(".sql") ? "application/sql" : "application/javascript";
}

export const QueryFileService = {
  async loadFile(file: Pick<File, "name" | "text">, options: LoadFileOptions): Promise<LoadedFile> {
    const name = file.name.toLowerCase();
    if (!options.allowedExtensions.some((extension) => name.endsWith(extension.toLowerCase()))) {
      throw new Error(QUERY_FILE_TEXTS.invalidType(options.allowedExtensions));
    }
    const content = await file.text();
    if (content.trim() === "") throw new Error(QUERY_FILE_TEXTS.empty);
    if (!options.parse || options.queryType === "shell" || options.queryType === "sql") return content;
    try {
      return await QueryFileService.parseFileContent(content, options.queryType);
    } catch (error) {
      throw new Error(QUERY_FILE_TEXTS.parseFailed + messageOf(error), { cause: error });
    }
  },

  async parseFileContent(content: string, queryType: QueryType): Promise<PipelineStage[] | CollectionQueryData> {
    if (queryType !== "aggregation" && queryType !== "query") throw new Error(QUERY_FILE_TEXTS.unsupportedParse(queryType));
    let operations;
    try {
      operations = await parseShellScript(content);
    } catch (error) {
      throw new Error(QUERY_FILE_TEXTS.parserError + messageOf(error), { cause: error });
    }
    const [first] = operations;
    if (!first) throw new Error(QUERY_FILE_TEXTS.noOperations);
    if (queryType === "aggregation") return QueryFileService.convertToAggregationStages(first.pipeline);
    return QueryFileService.convertToCollectionQuery(first);
  },

  convertToAggregationStages(pipeline: unknown): PipelineStage[] {
    if (!Array.isArray(pipeline)) throw new Error(QUERY_FILE_TEXTS.invalidPipeline);
    return pipeline.map((stage) => {
      const [operator = "", value] = Object.entries((stage ?? {}) as Record<string, unknown>)[0] ?? [];
      return { operator, query: toShellText(value), enabled: true };
    });
  },

  convertToCollectionQuery(parsed: CollectionQueryData): CollectionQueryData {
    const result: CollectionQueryData = {};
    if (parsed.filter !== undefined) result.filter = parsed.filter;
    if (parsed.projection !== undefined) result.projection = parsed.projection;
    if (parsed.sort !== undefined) result.sort = parsed.sort;
    return result;
  },

  generateCollectionQueryContent(collection: string, data: CollectionQueryData): string {
    const filter = isEmptyObject(data.filter) ? "{}" : toShellText(data.filter);
    const projection = isEmptyObject(data.projection) ? "" : `, ${toShellText(data.projection)}`;
    const sort = isEmptyObject(data.sort) ? "" : `.sort(${toShellText(data.sort)})`;
    return `db.getCollection(${JSON.stringify(collection)}).find(${filter}${projection})${sort};`;
  },

  async generateAggregationQueryContent(collection: string, stages: readonly PipelineStage[]): Promise<string> {
    const withDollar = stages.map((stage) => ({ ...stage, operator: stage.operator.startsWith("$") ? stage.operator : `$${stage.operator}` }));
    const pipeline = await buildAggregationPipeline(collection, withDollar);
    return `db.getCollection(${JSON.stringify(collection)}).aggregate(${toShellText(pipeline, true)});`;
  },

  /** Browser download of the text. */
  saveFile(content: string, fileName: string): void {
    try {
      const url = URL.createObjectURL(new Blob([content], { type: mimeTypeOf(fileName) }));
      const link = document.createElement("a");
      link.href = url;
      link.download = fileName;
      link.click();
      setTimeout(() => URL.revokeObjectURL(url), 0);
    } catch (error) {
      throw new Error(QUERY_FILE_TEXTS.saveFailed + messageOf(error), { cause: error });
    }
  },

  /** Desktop: a folder, then the file name in a save dialog; false when either is cancelled. */
  async saveFileWithDialog(content: string, fileName: string): Promise<boolean> {
    try {
      const folder = await openDialog({ directory: true, title: "Choose a folder" });
      if (!folder) return false;
      const isSql = fileName.toLowerCase().endsWith(".sql");
      const target = await saveDialog({
        defaultPath: `${folder}/${fileName}`,
        filters: [isSql ? { name: QUERY_FILE_TEXTS.sqlFiles, extensions: ["sql"] } : { name: QUERY_FILE_TEXTS.javascriptFiles, extensions: ["js"] }],
      });
      if (!target) return false;
      await writeTextFile(target, content);
      return true;
    } catch (error) {
      throw new Error(QUERY_FILE_TEXTS.saveFailed + messageOf(error), { cause: error });
    }
  },

  isDesktop: isDesktopApp,
};
