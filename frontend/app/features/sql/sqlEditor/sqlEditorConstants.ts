// The SQL tab's fixed values, texts and the shapes the backend answers with.
import type { ViewMode } from "../../../queryKit/resultViewer/viewMode.ts";

export const SQL_EDITOR_CONSTANTS = {
  DEFAULT_SQL_QUERY: [
    "-- Write one SQL statement, or select one statement before translating or running.",
    "-- Load Schema enables field suggestions. Pagination is handled by the UI.",
    "SELECT * FROM users;",
  ].join("\n"),
  PARSE_DEBOUNCE_MS: 300,
  COPY_FEEDBACK_DURATION_MS: 2000,
  SCHEMA_SAMPLE_SIZE: 500,
  SQL_RESULT_KEY: "SQL_RESULT",
  EDITOR_OPTIONS: { lineNumbers: true, lineWrapping: true, fontSize: "14px", autoCloseBrackets: true },
} as const;

export const SQL_TEXTS = {
  execute: "Execute",
  selected: "Selected",
  executeSelected: "Execute Selected",
  executeAction: "Execute SQL Query",
  hintSelection: "Cmd/Ctrl + Enter to execute selection",
  hint: "Cmd/Ctrl + Enter to execute",
  executing: "Executing SQL query...",
  noDocuments: "No Documents",
  showing: (first: number, last: number) => `Showing ${first} to ${last}`,
  output: "Query Output",
  toggleLayout: "Toggle layout orientation",
  resizeHandle: "Resize SQL query and output",
  resultsHidden: "Query results available",
  switchToView: "Switch to this tab to view",
  noResults: "No results",
  noResultsHint: "Execute a SQL query to see results",
  editorName: "SQL Editor",
  editorHidden: "Switch to this tab to edit queries",
  views: { tree: "Tree View", json: "JSON View", table: "Table View" } as Record<ViewMode, string>,

  noQueryTitle: "No query to translate",
  noQueryDescription: "Please enter a SQL query first.",
  translationFailed: "Translation failed",
  translationFailedDefault: "Failed to translate SQL query.",
  translationError: "Translation error",
  translationErrorDescription: "An error occurred while translating the query.",
  copyFailed: "Copy failed",
  copyFailedDescription: "Failed to copy query to clipboard.",
  featuresFailed: "Error loading features",
  featuresFailedDescription: "Failed to load supported features.",

  translateTitle: "SQL to MongoDB Translation",
  translateDescription: "Your SQL query has been successfully translated to MongoDB shell syntax.",
  originalSql: "Original SQL Query",
  shellCommand: "MongoDB Shell Command",
  copyCommand: "Copy Command",
  copied: "Copied!",
  details: "Translation Details",
  operation: "Operation",
  collection: "Collection",
  database: "Database",
  notAvailable: "N/A",
  queryOptions: "Query Options",
  skip: "Skip",
  limit: "Limit",
  none: "None",
  explanation: "Explanation",
  noExplanation: "No explanation available",

  featuresTitle: "Supported SQL Features",
  featuresDescription: "Comprehensive overview of supported SQL operations, detailed features, data types, and limitations.",
  featuresHeading: "Supported SQL Features & Documentation",
  supportedOperations: "Supported Operations",
  detailedFeatures: "Detailed Features by Operation",
  dataTypes: "Data Types & Conversion",
  supportedDataTypes: "Supported Data Types",
  typeConversion: "Type Conversion",
  noConversion: "No conversion information available",
  limitations: "Current Limitations",
  featuresNote: "This documentation reflects the current SQL to MongoDB translation capabilities. Features and limitations may be updated in future releases.",

  schemaTitle: "Schema Auto-Complete",
  schemaDescription: "Load field information for intelligent suggestions",
  tables: (n: number) => `${n} ${n === 1 ? "table" : "tables"}`,
  loaded: (n: number) => `${n} loaded`,
  collapse: "Collapse schema loader",
  expand: "Expand schema loader",
  loadingSchemas: (n: number) => `Loading ${n} ${n === 1 ? "schema" : "schemas"}...`,
  schemasReady: (n: number) => `${n} ${n === 1 ? "schema" : "schemas"} ready for auto-complete`,
  clickExpand: "Click expand to load schemas",
  errorLoading: "Error loading",
  fieldsLoaded: (n: number) => `${n} fields loaded`,
  loadingSchema: "Loading schema...",
  readyToLoad: "Ready to load",
  fieldsAvailable: (n: number) => `${n} ${n === 1 ? "field" : "fields"} available for auto-complete`,
  loadSchema: "Load schema for auto-complete",
  refreshSchema: "Refresh schema",
  clickToLoad: "Click to load",
  schemaLoaded: "Schema Loaded",
  schemaLoadedDescription: (table: string) => `Schema for ${table} loaded successfully`,
  schemaLoadFailed: "Schema Load Failed",
  schemaLoadFailedDescription: (table: string) => `Failed to load schema for ${table}`,
  schemaError: "Failed to load schema",
} as const;

export interface DetectedTable {
  alias: string;
  tableName: string;
}

export interface TableSchemaInfo {
  fields: string[] | null;
  loading: boolean;
  error?: string;
}

export interface SqlTranslation {
  original_sql?: string;
  mongodb_shell_command?: string;
  translated_mongodb?: { operation?: string; collection?: string; database?: string; skip?: number | null; limit?: number | null };
  explanation?: { description?: string };
  error?: string;
}

export interface SqlSupportedFeatures {
  operations: string[];
  features: Record<string, string[]>;
  data_types: { supported: string[]; conversion?: string };
  limitations: string[];
}
