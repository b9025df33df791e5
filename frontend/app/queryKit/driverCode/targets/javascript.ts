// JavaScript with the Node.js driver's BSON classes (Mongoose reads the same values).
import { dateExpression, doubleText, type Emission, type TargetWriter } from "../emission.ts";
import type { BsonValue } from "../shellValue.ts";
import { javascriptString as q } from "../stringLiterals.ts";

const IDENTIFIER = /^[A-Za-z_$][A-Za-z0-9_$]*$/;
const key = (name: string) => (IDENTIFIER.test(name) ? name : q(name));

function value(v: BsonValue, out: Emission): string {
  const needs = (name: string, text: string) => {
    out.need(name);
    return text;
  };
  switch (v.kind) {
    case "string": return q(v.value);
    case "int": return String(v.value);
    case "double": return doubleText(v.value);
    case "bool": return String(v.value);
    case "null": return "null";
    case "array": return `[${v.items.map((item) => value(item, out)).join(", ")}]`;
    case "document":
      return v.entries.length === 0 ? "{}" : `{ ${v.entries.map(([name, member]) => `${key(name)}: ${value(member, out)}`).join(", ")} }`;
    case "objectId": return needs("ObjectId", `new ObjectId(${q(v.hex)})`);
    case "date": return dateExpression("javascript", v.date, q);
    case "int32": return needs("Int32", `new Int32(${v.value})`);
    case "int64": return needs("Long", `Long.fromString(${q(v.value)})`);
    case "decimal": return needs("Decimal128", `Decimal128.fromString(${q(v.value)})`);
    case "regex": return needs("BSONRegExp", `new BSONRegExp(${q(v.pattern)}, ${q(v.options)})`);
    case "binary": return needs("Binary", `new Binary(Buffer.from(${q(v.base64)}, 'base64'), ${v.subType})`);
    case "timestamp": return needs("Timestamp", `new Timestamp({ t: ${v.t}, i: ${v.i} })`);
    case "minKey": return needs("MinKey", "new MinKey()");
    case "maxKey": return needs("MaxKey", "new MaxKey()");
  }
}

export const javascript: TargetWriter = {
  value,
  importText: (out) => (out.imports.size === 0 ? "" : `import { ${[...out.imports].sort().join(", ")} } from 'mongodb';`),
};
