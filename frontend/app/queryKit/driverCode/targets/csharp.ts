// C# with the .NET driver's MongoDB.Bson types.
import { dateExpression, DATE_IMPORTS, doubleText, type Emission, type TargetWriter } from "../emission.ts";
import { fitsInt32, type BsonValue } from "../shellValue.ts";
import { csharpString as q } from "../stringLiterals.ts";

function value(v: BsonValue, out: Emission): string {
  out.need("using MongoDB.Bson;");
  switch (v.kind) {
    case "string": return q(v.value);
    case "int": return fitsInt32(v.value) ? String(v.value) : `${v.value}L`;
    case "double": return doubleText(v.value);
    case "bool": return String(v.value);
    case "null": return "BsonNull.Value";
    case "array": return v.items.length === 0 ? "new BsonArray()" : `new BsonArray { ${v.items.map((item) => value(item, out)).join(", ")} }`;
    case "document":
      return v.entries.length === 0
        ? "new BsonDocument()"
        : `new BsonDocument { ${v.entries.map(([key, member]) => `{ ${q(key)}, ${value(member, out)} }`).join(", ")} }`;
    case "objectId": return `new ObjectId(${q(v.hex)})`;
    case "date":
      out.need(...DATE_IMPORTS.csharp);
      return dateExpression("csharp", v.date, q);
    case "int32": return v.value;
    case "int64": return `${v.value}L`;
    case "decimal": return `Decimal128.Parse(${q(v.value)})`;
    case "regex": return `new BsonRegularExpression(${q(v.pattern)}, ${q(v.options)})`;
    case "binary":
      out.need("using System;");
      return `new BsonBinaryData(Convert.FromBase64String(${q(v.base64)}), (BsonBinarySubType)${v.subType})`;
    case "timestamp": return `new BsonTimestamp(${v.t}, ${v.i})`;
    case "minKey": return "BsonMinKey.Value";
    case "maxKey": return "BsonMaxKey.Value";
  }
}

export const csharp: TargetWriter = {
  value,
  importText: (out) => [...out.imports].join("\n"),
};
