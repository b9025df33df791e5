// Python with PyMongo's bson types; Motor reads the same values.
import { dateExpression, DATE_IMPORTS, doubleText, type Emission, type TargetWriter } from "../emission.ts";
import type { BsonValue } from "../shellValue.ts";
import { pythonString as q } from "../stringLiterals.ts";

function value(v: BsonValue, out: Emission): string {
  switch (v.kind) {
    case "string": return q(v.value);
    case "int": return String(v.value);
    case "double": return doubleText(v.value);
    case "bool": return v.value ? "True" : "False";
    case "null": return "None";
    case "array": return `[${v.items.map((item) => value(item, out)).join(", ")}]`;
    case "document": return `{${v.entries.map(([key, member]) => `${q(key)}: ${value(member, out)}`).join(", ")}}`;
    case "objectId":
      out.need("from bson import ObjectId");
      return `ObjectId(${q(v.hex)})`;
    case "date":
      out.need(...DATE_IMPORTS.python);
      return dateExpression("python", v.date, q);
    case "int32": return v.value;
    case "int64":
      out.need("from bson import Int64");
      return `Int64(${v.value})`;
    case "decimal":
      out.need("from bson import Decimal128");
      return `Decimal128(${q(v.value)})`;
    case "regex":
      out.need("from bson import Regex");
      return `Regex(${q(v.pattern)}, ${q(v.options)})`;
    case "binary":
      out.need("from bson import Binary", "import base64");
      return `Binary(base64.b64decode(${q(v.base64)}), ${v.subType})`;
    case "timestamp":
      out.need("from bson import Timestamp");
      return `Timestamp(${v.t}, ${v.i})`;
    case "minKey":
      out.need("from bson import MinKey");
      return "MinKey()";
    case "maxKey":
      out.need("from bson import MaxKey");
      return "MaxKey()";
  }
}

export const python: TargetWriter = {
  value,
  importText: (out) => [...out.imports].join("\n"),
};
