// The "mongodb-shell" language: tokens for highlighting, made once per page.
import { StreamLanguage, type StringStream } from "@codemirror/language";

const METHODS = new Set([
  "getCollection", "find", "findOne", "insertOne", "insertMany", "updateOne", "updateMany", "deleteOne", "deleteMany",
  "aggregate", "drop", "dropIndex",
]);
const OPERATORS = new Set([
  "$set", "$inc", "$push", "$pull", "$addToSet", "$unset", "$in", "$nin", "$gt", "$gte", "$lt", "$lte", "$eq", "$ne", "$and", "$or",
]);

export function shellToken(stream: StringStream): string | null {
  if (stream.eatSpace()) return null;
  if (stream.match("//")) {
    stream.skipToEnd();
    return "comment";
  }
  const quote = stream.peek();
  if (quote === '"' || quote === "'") {
    stream.next();
    let escaped = false;
    for (let ch = stream.next(); ch !== undefined; ch = stream.next()) {
      if (ch === quote && !escaped) break;
      escaped = !escaped && ch === "\\";
    }
    return "string";
  }
  if (stream.match(/^\d+(\.\d+)?/)) return "number";
  const word = stream.match(/^\$?[A-Za-z_][\w$]*/) as RegExpMatchArray | null;
  if (word) {
    const text = word[0];
    if (text === "db") return "keyword";
    if (METHODS.has(text)) return "function(variableName)";
    if (OPERATORS.has(text)) return "operator";
    return "variableName";
  }
  stream.next();
  return null;
}

export const mongodbShell = StreamLanguage.define({
  name: "mongodb-shell",
  token: shellToken,
  languageData: { commentTokens: { line: "//" } },
});
