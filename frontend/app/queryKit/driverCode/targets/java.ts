// Java with the sync driver's org.bson types; filters also in the Filters builders form.
import { dateExpression, doubleText, type Emission, type TargetWriter } from "../emission.ts";
import { fitsInt32, type BsonDocument, type BsonValue } from "../shellValue.ts";
import { javaString as q } from "../stringLiterals.ts";

function value(v: BsonValue, out: Emission): string {
  const needs = (line: string, text: string) => {
    out.need(line);
    return text;
  };
  switch (v.kind) {
    case "string": return q(v.value);
    case "int": return fitsInt32(v.value) ? String(v.value) : `${v.value}L`;
    case "double": return doubleText(v.value);
    case "bool": return String(v.value);
    case "null": return "null";
    case "array": return needs("import java.util.Arrays;", `Arrays.asList(${v.items.map((item) => value(item, out)).join(", ")})`);
    case "document": return document(v, out);
    case "objectId": return needs("import org.bson.types.ObjectId;", `new ObjectId(${q(v.hex)})`);
    case "date": return dateExpression("java", v.date, q);
    case "int32": return v.value;
    case "int64": return `${v.value}L`;
    case "decimal": return needs("import org.bson.types.Decimal128;", `Decimal128.parse(${q(v.value)})`);
    case "regex": return needs("import org.bson.BsonRegularExpression;", `new BsonRegularExpression(${q(v.pattern)}, ${q(v.options)})`);
    case "binary":
      out.need("import java.util.Base64;");
      return needs("import org.bson.types.Binary;", `new Binary((byte) ${v.subType}, Base64.getDecoder().decode(${q(v.base64)}))`);
    case "timestamp": return needs("import org.bson.BsonTimestamp;", `new BsonTimestamp(${v.t}, ${v.i})`);
    case "minKey": return needs("import org.bson.types.MinKey;", "new MinKey()");
    case "maxKey": return needs("import org.bson.types.MaxKey;", "new MaxKey()");
  }
}

function document(v: BsonDocument, out: Emission): string {
  out.need("import org.bson.Document;");
  if (v.entries.length === 0) return "new Document()";
  const [[firstKey, firstValue], ...rest] = v.entries as [[string, BsonValue], ...[string, BsonValue][]];
  return `new Document(${q(firstKey)}, ${value(firstValue, out)})` + rest.map(([key, member]) => `.append(${q(key)}, ${value(member, out)})`).join("");
}

const COMPARISONS: Record<string, string> = { $eq: "eq", $ne: "ne", $gt: "gt", $gte: "gte", $lt: "lt", $lte: "lte" };
const LISTS: Record<string, string> = { $in: "in", $nin: "nin", $all: "all" };
const LOGICAL: Record<string, string> = { $and: "and", $or: "or", $nor: "nor" };

// One field's condition through Filters; null when an operator has no builder,
// and the caller keeps that condition as a plain Document.
function fieldCondition(field: string, condition: BsonValue, out: Emission): string | null {
  if (condition.kind === "regex") return `Filters.regex(${q(field)}, ${q(condition.pattern)}, ${q(condition.options)})`;
  if (condition.kind !== "document" || !condition.entries.some(([key]) => key.startsWith("$"))) {
    return `Filters.eq(${q(field)}, ${value(condition, out)})`;
  }
  const parts: string[] = [];
  for (const [operator, operand] of condition.entries) {
    if (COMPARISONS[operator]) parts.push(`Filters.${COMPARISONS[operator]}(${q(field)}, ${value(operand, out)})`);
    else if (LISTS[operator] && operand.kind === "array") parts.push(`Filters.${LISTS[operator]}(${q(field)}, ${value(operand, out)})`);
    else if (operator === "$exists" && operand.kind === "bool") parts.push(`Filters.exists(${q(field)}, ${operand.value})`);
    else return null;
  }
  return parts.length === 1 ? parts[0]! : `Filters.and(${parts.join(", ")})`;
}

function builders(filter: BsonDocument, out: Emission): string {
  if (filter.entries.length === 0) return document(filter, out);
  out.need("import com.mongodb.client.model.Filters;");
  const clauses = filter.entries.map(([key, condition]) => {
    if (LOGICAL[key] && condition.kind === "array" && condition.items.length > 0 && condition.items.every((item) => item.kind === "document")) {
      return `Filters.${LOGICAL[key]}(${condition.items.map((item) => builders(item as BsonDocument, out)).join(", ")})`;
    }
    return (!key.startsWith("$") && fieldCondition(key, condition, out)) || document({ kind: "document", entries: [[key, condition]] }, out);
  });
  return clauses.length === 1 ? clauses[0]! : `Filters.and(${clauses.join(", ")})`;
}

export const java: TargetWriter = {
  value,
  builders,
  importText: (out) => [...out.imports].join("\n"),
};
