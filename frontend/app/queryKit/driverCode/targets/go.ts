// Go with the v1 driver's bson and primitive packages. Values whose parsing can
// fail (ObjectIDs, Int64 and Decimal128 texts) go through small helpers declared
// before the expression, each once.
import { base64Bytes, dateExpression, DATE_IMPORTS, doubleText, type Emission, type TargetWriter } from "../emission.ts";
import type { BsonValue } from "../shellValue.ts";
import { goString as q } from "../stringLiterals.ts";

export const GO_BSON = "go.mongodb.org/mongo-driver/bson";
export const GO_PRIMITIVE = "go.mongodb.org/mongo-driver/bson/primitive";

const HELPERS = {
  parseInt: {
    imports: ["strconv"],
    block: [
      "var parseInt = func(str string) int64 {",
      "\tvalue, err := strconv.ParseInt(str, 10, 64)",
      "\tif err != nil {",
      "\t\tpanic(err)",
      "\t}",
      "\treturn value",
      "}",
    ].join("\n"),
  },
  objectIDFromHex: {
    imports: [GO_PRIMITIVE],
    block: [
      "var objectIDFromHex = func(hex string) primitive.ObjectID {",
      "\tvalue, err := primitive.ObjectIDFromHex(hex)",
      "\tif err != nil {",
      "\t\tpanic(err)",
      "\t}",
      "\treturn value",
      "}",
    ].join("\n"),
  },
  parseDecimal128: {
    imports: [GO_PRIMITIVE],
    block: [
      "var parseDecimal128 = func(str string) primitive.Decimal128 {",
      "\tvalue, err := primitive.ParseDecimal128(str)",
      "\tif err != nil {",
      "\t\tpanic(err)",
      "\t}",
      "\treturn value",
      "}",
    ].join("\n"),
  },
} as const;

function value(v: BsonValue, out: Emission): string {
  const helper = (name: keyof typeof HELPERS, argument: string) => {
    out.need(...HELPERS[name].imports);
    out.declare(name, HELPERS[name].block);
    return `${name}(${argument})`;
  };
  const primitive = (text: string) => {
    out.need(GO_PRIMITIVE);
    return text;
  };
  switch (v.kind) {
    case "string": return q(v.value);
    case "int": return String(v.value);
    case "double": return doubleText(v.value);
    case "bool": return String(v.value);
    case "null": return "nil";
    case "array":
      out.need(GO_BSON);
      return `bson.A{${v.items.map((item) => value(item, out)).join(", ")}}`;
    case "document":
      out.need(GO_BSON);
      return `bson.D{${v.entries.map(([key, member]) => `{Key: ${q(key)}, Value: ${value(member, out)}}`).join(", ")}}`;
    case "objectId": return helper("objectIDFromHex", q(v.hex));
    case "date":
      out.need(...DATE_IMPORTS.go);
      return dateExpression("go", v.date, q);
    case "int32": return `int32(${v.value})`;
    case "int64": return helper("parseInt", q(v.value));
    case "decimal": return helper("parseDecimal128", q(v.value));
    case "regex": return primitive(`primitive.Regex{Pattern: ${q(v.pattern)}, Options: ${q(v.options)}}`);
    case "binary": {
      const bytes = base64Bytes(v.base64).map((b) => `0x${b.toString(16).padStart(2, "0")}`);
      return primitive(`primitive.Binary{Subtype: 0x${v.subType.toString(16).padStart(2, "0")}, Data: []byte{${bytes.join(", ")}}}`);
    }
    case "timestamp": return primitive(`primitive.Timestamp{T: ${v.t}, I: ${v.i}}`);
    case "minKey": return primitive("primitive.MinKey{}");
    case "maxKey": return primitive("primitive.MaxKey{}");
  }
}

export const go: TargetWriter = {
  value,
  importText: (out) => (out.imports.size === 0 ? "" : `import (\n${[...out.imports].map((name) => `\t${q(name)}`).join("\n")}\n)`),
};
