// What the local backend answers, route by route: the one place its HTTP
// replies are typed. Documents travel in the backend's document format and
// result pages are read by their own codecs, so their values stay unknown here.

type Json = Record<string, unknown>;

/** The bare acknowledgement most writes answer with. */
export interface StatusReply {
  status: "success";
}

/** A background task the backend queued; its progress comes from the task status route. */
export interface QueuedTaskReply {
  task_id: string;
  queue_position?: number | null;
}

/** The entry that may close a page of a list: where the next page starts. */
export interface PageMarker {
  _metadata: { hasNext: boolean; nextSkip?: number; [key: string]: unknown };
}

/** Database and collection names: plain names, or entries that carry one. */
export type NameListReply = (string | { name: string; [key: string]: unknown })[];

// --- connections

export interface ConnectionSummaryReply {
  id: string;
  name: string;
  uri: string;
  source: "local" | "cloud";
  created_at: string;
  folder_id?: string;
  description?: string;
  read_only?: boolean;
  is_shared?: boolean;
  credential_status?: string;
}

export interface ConnectionChangeReply extends StatusReply {
  data: ConnectionSummaryReply;
}

/** A saved connection record whole, as the edit dialog loads it. */
export interface ConnectionConfigReply {
  id: string;
  name?: string;
  source?: "local" | "cloud";
  folder_id?: string | null;
  read_only?: boolean;
  description?: string;
  database?: string;
  server?: Json;
  auth?: Json;
  ssl?: Json;
  options?: Json;
  [key: string]: unknown;
}

export interface OpenedConnectionReply extends Partial<ConnectionSummaryReply> {
  is_connected?: boolean;
}

// --- databases and collections

export interface DatabaseChangeReply extends StatusReply {
  database: string;
}

/** A copy that would overwrite answers with a code instead of a task. */
export interface DatabaseCopyReply extends Partial<QueuedTaskReply> {
  total_collections?: number;
  code?: string;
  message?: string;
}

export interface CollectionChangeReply extends StatusReply {
  collection: string;
}

export interface CollectionRenameReply extends StatusReply {
  old_name: string;
  new_name: string;
}

export interface DeletedCountReply {
  deleted_count: number;
}

export interface ClearCollectionReply extends StatusReply, DeletedCountReply {}

/** Statistics by label ("Count", "Size", "Storage Size", ...), ready to show. */
export type CollectionStatsReply = Json;

export interface CollectionTaskReply extends Partial<QueuedTaskReply> {
  total_collections?: number;
  status?: string;
  conflicting_collections?: string[];
  message?: string;
  can_proceed?: boolean;
}

// --- documents

export interface DocumentReply {
  document: Json;
}

export interface EditableDocumentReply extends DocumentReply {
  /** The document as relaxed Extended JSON, asked for editing. */
  editing_document?: Json;
}

export interface FieldUpdateReply extends DocumentReply {
  updated_field: string;
}

export interface BatchUpdateReply {
  matched_count?: number;
  modified_count?: number;
  upserted_count?: number;
  upserted_ids?: unknown[];
  errors?: { document_id: unknown; error: string }[];
  [key: string]: unknown;
}

// --- queries and schema

/** Field paths seen in a sample of the collection's documents. */
export interface FieldsReply {
  fields: string[];
}

/** One page of a find or an aggregation; a refused run carries its error. */
export interface QueryRunReply {
  result: unknown[];
  result_types?: string[];
  result_type_schemas?: Json;
  execution_time?: number;
  error?: { message: string; code: string | number | null };
}

export interface ViewCreatedReply {
  success: boolean;
  message: string;
}

export interface CountReply {
  count?: number;
}

/** The sampled model of a database's collections, read by the schema views. */
export type DatabaseSchemaReply = Json;

// --- shell

export interface ShellRunReply {
  success: boolean;
  result: { data: unknown[]; _metadata: Json };
  error: unknown;
  execution_time?: number;
}

export interface ShellConnectReply {
  success?: boolean;
  connection_id?: string;
  tab_id?: string | null;
  error?: string;
}

export interface ShellStatusReply {
  connected?: boolean;
  health_status?: string;
}

export interface ShellDisconnectReply extends StatusReply {
  connection_id?: string;
  tab_id?: string | null;
  ended: boolean | number;
}

/** This computer's shell settings: the mongosh found and the session mode. */
export interface ShellSettingsReply {
  mode?: string;
  mongosh?: Json;
  persistentSessions?: boolean;
  [key: string]: unknown;
}

export interface PersistentModeReply {
  success: boolean;
  persistentSessions: boolean;
}

// --- exports, imports and tasks

export interface ExportPlanReply {
  schema?: { fields: string[] };
  counts?: { estimated: number; filtered: number };
  samples?: unknown[];
}

export interface ExportStartReply extends QueuedTaskReply {
  queue_position?: number;
  total_documents?: number;
  status?: string;
  message?: string;
}

/** A task's progress, as the task status route and the task events give it; readers take
 * each count from the first of its several names that the record holds. */
export interface TaskStatusReply {
  task_id?: string;
  type?: string;
  status?: string;
  processed?: number;
  total?: number;
  percentage?: number;
  error?: string | null;
  queue_position?: number | null;
  revision?: number;
  [key: string]: unknown;
}

export interface TaskAbortReply {
  success: boolean;
  task_id: string;
  status: string;
  task?: TaskStatusReply;
}

export interface ImportPlanReply {
  count: number;
  detected_fields: Record<string, { type: string; sample_values: unknown[] }>;
  sample_docs: unknown[];
  file_stats?: { total_documents?: number; file_size_bytes?: number };
}

export interface ImportStartReply extends QueuedTaskReply {
  total_documents?: number | null;
}

// --- query history and folders

export type QueryHistoryReply = (Json | PageMarker)[];

export interface DeletedReply {
  success: boolean;
  deleted?: number;
}

export interface FolderReply {
  id: string;
  name: string;
  created_at?: string;
  [key: string]: unknown;
}

// --- indexes

/** An index key, field by field in the index's order. */
export type IndexKeyReply = [field: string, kind: 1 | -1 | string];

export interface IndexReply {
  name: string;
  key_pattern: IndexKeyReply[];
  unique: boolean;
  sparse: boolean;
  background: boolean;
  expireAfterSeconds: number | null;
}

export interface IndexStatsReply {
  name: string;
  type: string;
  properties: string;
  size: string;
  usage: string;
}

export interface IndexChangeReply {
  status: string;
  name: string;
}

// --- team connections, reports and data sources

export interface TeamRoleReply {
  value: string;
  label: string;
  description: string;
}

/** A team connection's databases with the caller's role on each; the collections of the one asked for. */
export interface TeamConnectionDetailsReply {
  connection_id: string;
  name: string;
  roles?: Json;
  databases?: { name: string; user_role?: TeamRoleReply }[];
  collections?: { name: string }[];
}

export interface ShareRemovedReply {
  database_login_removed?: boolean | null;
}

export interface ReportTaskReply {
  task_id: string;
  status: string;
}

export interface DataSourcePlanFieldReply {
  field_path: string;
  display_name?: string;
  user_type?: string;
  detected_type?: string;
  included?: boolean;
  sample_values?: unknown[];
  unique_count?: number;
  null_count?: number;
}

/** The plan the backend drew from a sample of the query's documents. */
export interface DataSourcePlanReply {
  id: string;
  created_at: string;
  estimated_documents?: number;
  estimated_size_mb?: number;
  fields?: DataSourcePlanFieldReply[];
}

export interface DataSourceAnalysisReply {
  success?: boolean;
  report_plan?: DataSourcePlanReply;
}

export interface PlanCheckReply {
  valid?: boolean;
  errors?: string[];
  warnings?: string[];
}

export interface DataSourceGenerationReply {
  status?: string;
  task_id?: string;
  data_source_id?: string;
  message?: string;
}

/** What a share or a change of shares of a connection answers. */
export type TeamShareReply = Json;

/** The AI assistant's context of one collection or of several. */
export type AiContextReply = Json;
