// Rust with the driver's re-exported bson crate: documents through doc!, lists of
// stages as a Vec of documents.
import { dateExpression, DATE_IMPORTS, doubleText, type Emission, type TargetWriter } from "../emission.ts";
import { fitsInt32, type BsonValue } from "../shellValue.ts";
import { rustString as q } from "../stringLiterals.ts";

const DOC = "use mongodb::bson::doc;";

function value(v: BsonValue, out: Emission): string {
  const needs = (line: string, text: string) => {
    out.need(line);
    return text;
  };
  switch (v.kind) {
    case "string": return q(v.value);
    case "int": return fitsInt32(v.value) ? String(v.value) : `${v.value}_i64`;
    case "double": return doubleText(v.value);
    case "bool": return String(v.value);
    case "null": return "null";
    case "array": return `[${v.items.map((item) => value(item, out)).join(", ")}]`;
    case "document":
      return v.entries.length === 0 ? "{}" : `{ ${v.entries.map(([key, member]) => `${q(key)}: ${value(member, out)}`).join(", ")} }`;
    case "objectId": return needs("use mongodb::bson::oid::ObjectId;", `ObjectId::parse_str(${q(v.hex)})?`);
    case "date":
      out.need(...DATE_IMPORTS.rust);
      return dateExpression("rust", v.date, q);
    case "int32": return `${v.value}_i32`;
    case "int64": return `${v.value}_i64`;
    case "decimal": return needs("use mongodb::bson::Decimal128;", `${q(v.value)}.parse::<Decimal128>()?`);
    case "regex": return needs("use mongodb::bson::Regex;", `Regex { pattern: ${q(v.pattern)}.to_string(), options: ${q(v.options)}.to_string() }`);
    case "binary":
      out.need("use mongodb::bson::spec::BinarySubtype;");
      return needs("use mongodb::bson::Binary;", `Binary::from_base64(${q(v.base64)}, BinarySubtype::from(${v.subType}_u8))?`);
    case "timestamp": return needs("use mongodb::bson::Timestamp;", `Timestamp { time: ${v.t}, increment: ${v.i} }`);
    case "minKey": return needs("use mongodb::bson::Bson;", "Bson::MinKey");
    case "maxKey": return needs("use mongodb::bson::Bson;", "Bson::MaxKey");
  }
}

function top(v: BsonValue, out: Emission): string {
  out.need(DOC);
  if (v.kind === "document") return v.entries.length === 0 ? "doc! {}" : `doc! ${value(v, out)}`;
  if (v.kind === "array") return `vec![${v.items.map((item) => top(item, out)).join(", ")}]`;
  return value(v, out);
}

export const rust: TargetWriter = {
  value,
  top,
  importText: (out) => [...out.imports].join("\n"),
};
