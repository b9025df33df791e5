// The operation names shared with the backend's requests, and the conversion
// of one captured shell call into the structured query the tools use.

export const MONGO_OPERATIONS = [
  "FIND", "FIND_ONE", "INSERT", "INSERT_ONE", "INSERT_MANY", "UPDATE_ONE", "UPDATE_MANY", "DELETE_ONE", "DELETE_MANY",
  "REPLACE_ONE", "REPLACE_MANY", "AGGREGATE", "FIND_ONE_AND_UPDATE", "FIND_ONE_AND_DELETE", "BULK_WRITE",
  "COUNT_DOCUMENTS", "DISTINCT", "CREATE_INDEX", "CREATE_INDEXES", "DROP_INDEX", "DROP_INDEXES", "GET_INDEXES", "STATS",
  "VALIDATE", "ANALYZE_SHARD_KEY", "EXPLAIN", "DROP", "RENAME_COLLECTION", "CONFIGURE_QUERY_ANALYZER",
  "ESTIMATED_DOCUMENT_COUNT", "GET_SHARD_DISTRIBUTION", "HIDE_INDEX", "UNHIDE_INDEX", "VERSION", "GET_COLLECTION_NAMES",
  "SERVER_STATUS", "GET_NAME", "GET_COLLECTION_INFOS", "GET_USER", "GET_USERS", "GET_ROLE", "GET_ROLES",
  "GET_COLLECTION", "GET_MONGO", "RUN_COMMAND",
] as const;

export type MongoOperation = (typeof MONGO_OPERATIONS)[number];

// Text values equal to their names, so `MongoOperation.FIND === "FIND"`.
export const MongoOperation = Object.freeze(
  Object.fromEntries(MONGO_OPERATIONS.map((name) => [name, name])) as { [K in MongoOperation]: K },
);

const OPERATION_NAMES: ReadonlySet<string> = new Set(MONGO_OPERATIONS);

const METHOD_OPERATIONS: Readonly<Record<string, MongoOperation>> = {
  findOne: "FIND_ONE", insert: "INSERT", insertOne: "INSERT_ONE", insertMany: "INSERT_MANY",
  updateOne: "UPDATE_ONE", updateMany: "UPDATE_MANY", deleteOne: "DELETE_ONE", deleteMany: "DELETE_MANY",
  replaceOne: "REPLACE_ONE", replaceMany: "REPLACE_MANY", findOneAndUpdate: "FIND_ONE_AND_UPDATE",
  findOneAndDelete: "FIND_ONE_AND_DELETE", createIndex: "CREATE_INDEX", createIndexes: "CREATE_INDEXES",
  dropIndex: "DROP_INDEX", dropIndexes: "DROP_INDEXES", getIndexes: "GET_INDEXES", countDocuments: "COUNT_DOCUMENTS",
  estimatedDocumentCount: "ESTIMATED_DOCUMENT_COUNT",
};

export function operationOfMethod(method: string): MongoOperation | null {
  const upper = method.toUpperCase();
  if (OPERATION_NAMES.has(upper)) return upper as MongoOperation;
  return (Object.hasOwn(METHOD_OPERATIONS, method) ? METHOD_OPERATIONS[method] : null) ?? null;
}

export interface ParsedQuery {
  collection: string;
  operation: MongoOperation;
  filter?: unknown;
  projection?: unknown;
  sort?: unknown;
  skip?: number;
  limit?: number;
  pipeline?: unknown[];
  options?: unknown;
  update?: unknown;
  replacement?: unknown;
  upsert?: boolean;
  document?: unknown;
  documents?: unknown[];
  field?: string;
  index?: unknown;
  indexes?: unknown[];
  newName?: string;
}

export interface CapturedCall {
  collection: string;
  operation: MongoOperation;
  args: unknown[];
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

function findOptions(query: ParsedQuery, from: unknown): void {
  const source = isObject(from) ? from : {};
  if (source.projection !== undefined) query.projection = source.projection;
  if (source.sort !== undefined) query.sort = source.sort;
  if (typeof source.skip === "number") query.skip = source.skip;
  if (typeof source.limit === "number") query.limit = source.limit;
}

const OPTIONS_ONLY: ReadonlySet<MongoOperation> = new Set<MongoOperation>([
  "DROP_INDEXES", "GET_INDEXES", "CONFIGURE_QUERY_ANALYZER", "ANALYZE_SHARD_KEY", "DROP", "STATS", "VALIDATE",
  "ESTIMATED_DOCUMENT_COUNT", "GET_SHARD_DISTRIBUTION", "VERSION", "GET_COLLECTION_NAMES", "SERVER_STATUS", "GET_NAME",
  "GET_COLLECTION_INFOS", "GET_USER", "GET_USERS", "GET_ROLE", "GET_ROLES",
]);

export function toParsedQuery({ collection, operation, args: a }: CapturedCall): ParsedQuery {
  const query: ParsedQuery = { collection, operation };
  const optionsAt = (i: number) => {
    if (isObject(a[i])) query.options = a[i];
  };
  switch (operation) {
    case "GET_COLLECTION":
    case "GET_MONGO":
      break;
    case "AGGREGATE":
    case "BULK_WRITE":
      query.pipeline = Array.isArray(a[0]) ? a[0] : [];
      optionsAt(1);
      break;
    case "FIND":
    case "FIND_ONE":
      query.filter = isObject(a[0]) ? a[0] : {};
      if (isObject(a[1])) query.projection = a[1];
      if (a.length > 2) findOptions(query, a[2]);
      break;
    case "FIND_ONE_AND_UPDATE":
    case "FIND_ONE_AND_DELETE":
      query.filter = isObject(a[0]) ? a[0] : {};
      findOptions(query, a[1]);
      if (operation === "FIND_ONE_AND_UPDATE") {
        if (a[1] !== undefined) query.update = a[1];
        if (isObject(a[2])) {
          if (a[2].projection !== undefined) query.projection = a[2].projection;
          if (a[2].sort !== undefined) query.sort = a[2].sort;
          if (typeof a[2].upsert === "boolean") query.upsert = a[2].upsert;
        }
      } else if (isObject(a[1])) {
        if (a[1].projection !== undefined) query.projection = a[1].projection;
        if (a[1].sort !== undefined) query.sort = a[1].sort;
      }
      break;
    case "INSERT_ONE":
      query.document = a[0] ?? {};
      optionsAt(1);
      break;
    case "INSERT_MANY":
      query.documents = Array.isArray(a[0]) ? a[0] : [];
      optionsAt(1);
      break;
    case "UPDATE_ONE":
    case "UPDATE_MANY":
    case "REPLACE_ONE":
    case "REPLACE_MANY": {
      query.filter = a[0] ?? {};
      if (operation.startsWith("UPDATE")) query.update = a[1] ?? {};
      else query.replacement = a[1] ?? {};
      if (isObject(a[2])) {
        query.options = a[2];
        if (typeof a[2].upsert === "boolean") query.upsert = a[2].upsert;
      }
      break;
    }
    case "DELETE_ONE":
    case "DELETE_MANY":
      query.filter = a[0] ?? {};
      optionsAt(1);
      break;
    case "COUNT_DOCUMENTS":
    case "EXPLAIN":
      query.filter = isObject(a[0]) ? a[0] : {};
      optionsAt(1);
      break;
    case "DISTINCT":
      query.field = typeof a[0] === "string" ? a[0] : "";
      query.filter = isObject(a[1]) ? a[1] : {};
      optionsAt(2);
      break;
    case "CREATE_INDEX":
    case "DROP_INDEX":
    case "HIDE_INDEX":
    case "UNHIDE_INDEX":
      query.index = a[0];
      optionsAt(1);
      break;
    case "CREATE_INDEXES":
      query.indexes = Array.isArray(a[0]) ? a[0] : [];
      optionsAt(1);
      break;
    case "RENAME_COLLECTION":
      query.newName = typeof a[0] === "string" ? a[0] : "";
      optionsAt(1);
      break;
    default:
      if (OPTIONS_ONLY.has(operation)) optionsAt(0);
      else if (a.length > 0) query.options = a[0];
  }
  return query;
}
