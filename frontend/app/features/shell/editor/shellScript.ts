// The Shell tab's script text: its default, its transport form and the record kept after a run.
import { base64OfText } from "../../../shared/connectionForm/certificateFile.ts";
import { extractCollectionName, parseShellScript, type ParsedQuery } from "../../../shared/shellParser/index.ts";
import type { RawQueryInput } from "../../../state/rawQueryStore.ts";

const PLAIN_IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

// A collection name goes into the script as a JSON string, so quotes and backslashes in it stay text.
export function collectionReference(name: string): string {
  return PLAIN_IDENTIFIER.test(name) ? `db.${name}` : `db[${JSON.stringify(name)}]`;
}

export function defaultShellScript(collection: string): string {
  const get = `db.getCollection(${JSON.stringify(collection)})`;
  const example = [
    "// Required print() or printjson() to get the result",
    `// ${get}.find({}).forEach(doc => { print("User:", doc.name, "Age:", doc.age); });`,
  ];
  if (!collection) return ["", `${get}.find({});`, "", ...example].join("\n");
  return [
    "// Shell Query:",
    `${get}.find({});`,
    "",
    "// Or using shorthand:",
    `// ${collectionReference(collection)}.find({ status: "active" });`,
    "",
    ...example,
  ].join("\n");
}

export const encodeShellScript = base64OfText;

/** The first operation the parser finds, else a plain find on the collection. */
export async function parsedShellQuery(script: string, collection: string): Promise<Record<string, unknown>> {
  const fallback = { collection, operation: "FIND", filter: {}, projection: {}, sort: {} };
  let first: ParsedQuery | undefined;
  try {
    first = (await parseShellScript(script))[0];
  } catch {
    return fallback;
  }
  if (!first) return fallback;
  const out: Record<string, unknown> = {
    collection: first.collection,
    operation: first.operation,
    filter: first.filter ?? {},
    projection: first.projection ?? {},
    sort: first.sort ?? {},
  };
  for (const key of ["pipeline", "limit", "skip"] as const) if (first[key] !== undefined) out[key] = first[key];
  return out;
}

export async function shellRawQuery(script: string, database: string, tabCollection: string): Promise<RawQueryInput> {
  const collectionName = extractCollectionName(script) ?? tabCollection;
  return {
    type: "shell",
    dbName: database,
    collectionName,
    parsedQuery: await parsedShellQuery(script, collectionName),
    rawBackup: script,
    encodedQuery: encodeShellScript(script),
  };
}
