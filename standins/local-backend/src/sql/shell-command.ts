// The mongosh command shown for a translation, written from the query data (for reading and
// copying; the stand-in runs the data through the driver, never this text).
import type { SqlOperation } from "./translation.js";

const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

export function shellValue(value: unknown): string {
  if (value === null || value === undefined) return "null";
  if (typeof value === "string") return JSON.stringify(value);
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (Array.isArray(value)) return value.length === 0 ? "[]" : `[${value.map(shellValue).join(", ")}]`;
  const entries = Object.entries(value as Record<string, unknown>);
  if (entries.length === 0) return "{}";
  return `{ ${entries.map(([key, member]) => `${IDENTIFIER.test(key) ? key : JSON.stringify(key)}: ${shellValue(member)}`).join(", ")} }`;
}

function collectionRef(name: string): string {
  return /^[A-Za-z_][\w]*$/.test(name) && !name.startsWith("get") ? `db.${name}` : `db.getCollection(${JSON.stringify(name)})`;
}

export function shellCommand(query: SqlOperation): string {
  const target = collectionRef(query.collection);
  switch (query.operation) {
    case "FIND": {
      const hasProjection = Object.keys(query.projection).length > 0;
      let text = `${target}.find(${shellValue(query.filter)}${hasProjection ? `, ${shellValue(query.projection)}` : ""})`;
      if (Object.keys(query.sort).length > 0) text += `.sort(${shellValue(query.sort)})`;
      if (query.skip > 0) text += `.skip(${query.skip})`;
      if (query.limit > 0) text += `.limit(${query.limit})`;
      return text;
    }
    case "AGGREGATE":
      return `${target}.aggregate([\n${query.pipeline.map((stage) => `  ${shellValue(stage)}`).join(",\n")}\n])`;
    case "COUNT_DOCUMENTS":
      return `${target}.countDocuments(${shellValue(query.filter)})`;
    case "INSERT":
      return query.documents.length === 1 ? `${target}.insertOne(${shellValue(query.documents[0])})` : `${target}.insertMany(${shellValue(query.documents)})`;
    case "UPDATE":
      return `${target}.updateMany(${shellValue(query.filter)}, ${shellValue(query.update)})`;
    case "DELETE":
      return `${target}.deleteMany(${shellValue(query.filter)})`;
  }
}
