// Driver code for a find or a pipeline: the translator writes each expression,
// this module checks the input, keeps dates exact and puts statement, imports
// and an optional program round it.
import { parse as parseScript, type Node } from "acorn";
import { parseMongoLiteral } from "../../shared/shellParser/index.ts";
import { dateExpression, DATE_IMPORTS, type TranslatorTarget } from "./emission.ts";
import type { ExportInput } from "./exportInput.ts";
import { getLanguageDefinition, type OutputLanguage } from "./languages.ts";
import { readShellValue, isDocument, type BsonValue } from "./shellValue.ts";
import { STRING_WRITERS } from "./stringLiterals.ts";
import { GO_BSON } from "./targets/go.ts";
import { translateShell, translateValue } from "./translator.ts";

export const TRANSPILE_MESSAGES = {
  unsupportedLanguage: "Unsupported output language.",
  invalid: (what: string) => `Invalid ${what}. Enter a valid MongoDB shell expression.`,
  pipelineStages: "Pipeline must be an array of single-operator stage documents.",
  notDocument: (what: "filter" | "projection" | "sort") => `${what} must be a document.`,
  skip: "Skip must be a non-negative safe integer.",
  limit: "Limit must be a safe integer.",
  int32: "Skip and limit must fit a 32-bit integer for Java and C# export.",
  negativeLimit: "Negative limits are supported for Node.js, Python, Java and Go export.",
  invalidDate: "Invalid Date. Enter a finite BSON Date.",
  lostDate: "Cannot preserve Date in generated code.",
  ambiguousLong: "Ambiguous generated Long helper.",
  unknown: "An unknown error occurred during transpilation.",
} as const;

export const PROTECTED_URI = "YOUR_MONGODB_URI";
const GO_OPTIONS = "go.mongodb.org/mongo-driver/mongo/options";
const GO_MONGO = "go.mongodb.org/mongo-driver/mongo";
const GO_PRIMITIVE = "go.mongodb.org/mongo-driver/bson/primitive";
const LONG_HELPER = "var parseInt = func(str string) int64 {";
const INT32_MAX = 2147483647;

export interface TranspileRequest {
  inputExpression: ExportInput;
  outputLanguage: string;
  includeImports: boolean;
  includeDrivers: boolean;
  useBuilders: boolean;
  uri?: string;
  namespace?: string;
  protectConnectionStrings?: boolean;
}

export type TranspileResult = { ok: true; code: string } | { ok: false; message: string };

class TranspileError extends Error {}
const fail = (message: string): never => {
  throw new TranspileError(message);
};

type AnyNode = Node & Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

function* nodes(node: unknown): Generator<AnyNode> {
  if (Array.isArray(node)) for (const item of node) yield* nodes(item);
  else if (typeof node === "object" && node !== null && typeof (node as AnyNode).type === "string") {
    yield node as AnyNode;
    for (const [key, child] of Object.entries(node)) if (key !== "type") yield* nodes(child);
  }
}

const isDateCall = (node: AnyNode) =>
  (node.type === "CallExpression" || node.type === "NewExpression") && node.callee.type === "Identifier" && (node.callee.name === "ISODate" || node.callee.name === "Date");

// Date calls, outermost first; nothing inside a date call is another date to keep.
function dateCalls(node: unknown, found: AnyNode[] = []): AnyNode[] {
  if (Array.isArray(node)) for (const item of node) dateCalls(item, found);
  else if (typeof node === "object" && node !== null && typeof (node as AnyNode).type === "string") {
    if (isDateCall(node as AnyNode)) found.push(node as AnyNode);
    else for (const [key, child] of Object.entries(node)) if (key !== "type") dateCalls(child, found);
  }
  return found;
}

function evaluateDate(source: string, call: AnyNode): Date {
  const args = call.arguments as AnyNode[];
  const argumentText = args.length === 0 ? "" : source.slice(args[0]!.start, args.at(-1)!.end);
  const text = call.callee.name === "ISODate" ? `ISODate(${argumentText})` : `new Date(${argumentText})`;
  let date: unknown;
  try {
    date = parseMongoLiteral(text, { parseDate: (value) => value });
  } catch {
    return fail(TRANSPILE_MESSAGES.invalidDate);
  }
  if (!(date instanceof Date) || !Number.isFinite(date.getTime())) fail(TRANSPILE_MESSAGES.invalidDate);
  return date as Date;
}

interface ReadExpression {
  value: BsonValue;
  dates: { marker: string; date: Date }[];
}

// Reads one expression, with each date call replaced by a marker string that no
// text or key of the value contains, so the dates can be put back exactly.
function readExpression(text: string, what: string): ReadExpression {
  const source = `(${text}\n)`;
  let program: AnyNode;
  try {
    program = parseScript(source, { ecmaVersion: "latest", sourceType: "script" }) as AnyNode;
  } catch {
    return fail(TRANSPILE_MESSAGES.invalid(what));
  }
  const texts: string[] = [];
  for (const node of nodes(program)) {
    if (node.type === "Literal" && typeof node.value === "string") texts.push(node.value);
    if (node.type === "Identifier") texts.push(node.name);
  }
  let index = 0;
  while (texts.some((t) => t.includes(`__TWCK_EXPORT_DATE_${index}_`))) index++;
  const prefix = `__TWCK_EXPORT_DATE_${index}_`;
  const calls = dateCalls(program);
  const dates = calls.map((call, n) => ({ marker: `${prefix}${n}__`, date: evaluateDate(source, call) }));
  let changed = source;
  for (let n = calls.length - 1; n >= 0; n--) {
    changed = changed.slice(0, calls[n]!.start) + JSON.stringify(dates[n]!.marker) + changed.slice(calls[n]!.end);
  }
  try {
    return { value: readShellValue(changed.slice(1, -2)), dates };
  } catch {
    return fail(TRANSPILE_MESSAGES.invalid(what));
  }
}

// Go code with its string and rune literals blanked, so that names are searched
// in code only, never in the user's data.
function goCodeOnly(code: string): string {
  return code.replace(/"(?:[^"\\\n]|\\.)*"|`[^`]*`|'(?:[^'\\\n]|\\.)*'/g, (literal) => " ".repeat(literal.length));
}

function renameGoCalls(code: string, from: string, to: string): string {
  const mask = goCodeOnly(code);
  const word = new RegExp(`(?<![A-Za-z0-9_.])${from}(?![A-Za-z0-9_])`, "g");
  let out = "";
  let last = 0;
  for (const match of mask.matchAll(word)) {
    out += code.slice(last, match.index) + to;
    last = match.index! + from.length;
  }
  return out + code.slice(last);
}

class Collected {
  readonly imports: string[] = [];
  readonly goDeclarations: string[] = [];
  add(...lines: string[]): void {
    for (const line of lines) if (line !== "" && !this.imports.includes(line)) this.imports.push(line);
  }
}

function translatorImports(target: TranslatorTarget, text: string): string[] {
  if (text.trim() === "") return [];
  if (target === "go") return [...text.matchAll(/"([^"]+)"/g)].map((m) => (m[1] === "time.Time" ? "time" : m[1]!));
  if (target === "javascript") return text.split(";").map((s) => s.trim()).filter((s) => s !== "").map((s) => `${s};`);
  return text.split("\n").map((s) => s.trim()).filter((s) => s !== "");
}

// Steps of one expression: translate, put the dates back, gather imports and Go's declarations.
function translateExpression(read: ReadExpression, target: TranslatorTarget, collected: Collected, builders = false): string {
  const translation = translateValue(read.value, target, { builders });
  let code = translation.code;
  const quote = STRING_WRITERS[target];
  for (const { marker, date } of read.dates) {
    const written = translateShell(JSON.stringify(marker), target).code;
    const parts = code.split(written);
    if (parts.length !== 2) fail(TRANSPILE_MESSAGES.lostDate);
    code = parts.join(dateExpression(target, date, quote));
  }
  if (read.dates.length > 0) collected.add(...DATE_IMPORTS[target].filter(() => target === "python" || target === "go" || target === "rust"));
  collected.add(...translatorImports(target, translation.imports));
  if (target === "go") {
    const start = /\n(?=bson\.[DA]\{)/.exec(code);
    if (code.startsWith("var ") && start) {
      for (const block of code.slice(0, start.index).split("\n\n")) {
        if (!collected.goDeclarations.includes(block)) collected.goDeclarations.push(block);
      }
      code = code.slice(start.index + 1);
    }
    const codeOnly = goCodeOnly(code);
    if (codeOnly.includes("primitive.")) collected.add(GO_PRIMITIVE);
    if (codeOnly.includes("time.")) collected.add("time");
  }
  return code;
}

function decimalText(text: string | undefined, pattern: RegExp, message: string): number | undefined {
  if (text === undefined || text.trim() === "") return undefined;
  const trimmed = text.trim();
  if (!pattern.test(trimmed) || !Number.isSafeInteger(Number(trimmed))) fail(message);
  return Number(trimmed);
}

function optionalDocument(text: string | undefined, what: "projection" | "sort"): ReadExpression | undefined {
  if (text === undefined || text.trim() === "") return undefined;
  const read = readExpression(text, what);
  if (!isDocument(read.value)) fail(TRANSPILE_MESSAGES.notDocument(what));
  return (read.value as { entries: unknown[] }).entries.length === 0 ? undefined : read;
}

const indent = (lines: string[], spaces: number) => lines.map((line) => (line === "" ? "" : " ".repeat(spaces) + line));

interface Statement {
  lines: string[];
}

function findStatement(language: OutputLanguage, f: string, p?: string, s?: string, k?: number, l?: number): Statement {
  const jsModifiers = (s !== undefined ? `.sort(${s})` : "") + (k !== undefined ? `.skip(${k})` : "") + (l !== undefined ? `.limit(${l})` : "");
  const pyModifiers = (s !== undefined ? `.sort(list(${s}.items()))` : "") + (k !== undefined ? `.skip(${k})` : "") + (l !== undefined ? `.limit(${l})` : "");
  switch (language) {
    case "nodejs":
      return { lines: [`const result = await collection.find(${f}${p !== undefined ? `, { projection: ${p} }` : ""})${jsModifiers}.toArray();`] };
    case "nodejs_mongoose":
      return { lines: [`const result = await Model.find(${f}, ${p ?? "{}"})${jsModifiers}.lean().exec();`] };
    case "python":
      return { lines: [`result = list(collection.find(${f}${p !== undefined ? `, projection=${p}` : ""})${pyModifiers})`] };
    case "python_motor":
      return { lines: [`result = await collection.find(${f}${p !== undefined ? `, projection=${p}` : ""})${pyModifiers}.to_list(length=None)`] };
    case "java":
      return {
        lines: [
          `List<Document> result = collection.find(${f})` + (p !== undefined ? `.projection(${p})` : "") + (s !== undefined ? `.sort(${s})` : "") +
            (k !== undefined ? `.skip(${k})` : "") + (l !== undefined ? `.limit(${l})` : "") + ".into(new ArrayList<>());",
        ],
      };
    case "csharp":
      return {
        lines: [
          `var result = await collection.Find(${f})` + (p !== undefined ? `.Project<BsonDocument>(${p})` : "") + (s !== undefined ? `.Sort(${s})` : "") +
            (k !== undefined ? `.Skip(${k})` : "") + (l !== undefined ? `.Limit(${l})` : "") + ".ToListAsync();",
        ],
      };
    case "go":
      return {
        lines: [
          `cursor, err := collection.Find(ctx, ${f}, options.Find()` + (p !== undefined ? `.SetProjection(${p})` : "") + (s !== undefined ? `.SetSort(${s})` : "") +
            (k !== undefined ? `.SetSkip(${k})` : "") + (l !== undefined ? `.SetLimit(${l})` : "") + ")",
          ...GO_CURSOR_LINES,
        ],
      };
    case "rust":
      return {
        lines: [
          "let options = FindOptions::builder()" + (p !== undefined ? `.projection(${p})` : "") + (s !== undefined ? `.sort(${s})` : "") +
            (k !== undefined ? `.skip(${k}u64)` : "") + (l !== undefined ? `.limit(${l}i64)` : "") + ".build();",
          `let result: Vec<Document> = collection.find(${f}, options).await?.try_collect().await?;`,
        ],
      };
  }
}

const GO_CURSOR_LINES = ["if err != nil { panic(err) }", "defer cursor.Close(ctx)", "var result []bson.M", "if err := cursor.All(ctx, &result); err != nil { panic(err) }"];

function aggregateStatement(language: OutputLanguage, a: string): Statement {
  switch (language) {
    case "nodejs": return { lines: [`const result = await collection.aggregate(${a}).toArray();`] };
    case "nodejs_mongoose": return { lines: [`const result = await Model.aggregate(${a}).exec();`] };
    case "python": return { lines: [`result = list(collection.aggregate(${a}))`] };
    case "python_motor": return { lines: [`result = await collection.aggregate(${a}).to_list(length=None)`] };
    case "java": return { lines: [`List<Document> result = collection.aggregate(${a}).into(new ArrayList<>());`] };
    case "csharp":
      return {
        lines: [
          `var pipeline = ${a};`,
          "var result = await collection.Aggregate<BsonDocument>(pipeline.Select(stage => stage.AsBsonDocument).ToArray()).ToListAsync();",
        ],
      };
    case "go": return { lines: [`cursor, err := collection.Aggregate(ctx, ${a})`, ...GO_CURSOR_LINES] };
    case "rust": return { lines: [`let result: Vec<Document> = collection.aggregate(${a}, None).await?.try_collect().await?;`] };
  }
}

function statementImports(language: OutputLanguage, isFind: boolean): string[] {
  switch (language) {
    case "java": return ["import org.bson.Document;", "import java.util.List;", "import java.util.ArrayList;"];
    case "csharp": return ["using MongoDB.Bson;", "using MongoDB.Driver;", "using System;", ...(isFind ? [] : ["using System.Linq;"])];
    case "go": return ["context", GO_BSON, ...(isFind ? [GO_OPTIONS] : [])];
    case "rust": return ["use mongodb::bson::Document;", "use futures::stream::TryStreamExt;", ...(isFind ? ["use mongodb::options::FindOptions;"] : [])];
    default: return [];
  }
}

function frameString(target: TranslatorTarget, text: string): string {
  return target === "go" || target === "rust" ? STRING_WRITERS[target](text) : JSON.stringify(text);
}

function program(language: OutputLanguage, target: TranslatorTarget, body: string[], uri: string, database: string, collection: string, collected: Collected): string[] {
  const s = (text: string) => frameString(target, text);
  switch (language) {
    case "nodejs":
      collected.add("import { MongoClient } from 'mongodb';");
      return [
        "async function main() {",
        `    const client = new MongoClient(${s(uri)});`,
        "    try {",
        "        await client.connect();",
        `        const collection = client.db(${s(database)}).collection(${s(collection)});`,
        ...indent(body, 8),
        "        console.log(result);",
        "    } finally {",
        "        await client.close();",
        "    }",
        "}",
        "",
        "main().catch(console.error);",
      ];
    case "nodejs_mongoose":
      collected.add("import mongoose from 'mongoose';");
      return [
        "async function main() {",
        `    const connection = await mongoose.createConnection(${s(uri)}, { dbName: ${s(database)} }).asPromise();`,
        "    try {",
        `        const Model = connection.model('ExportedDocument', new mongoose.Schema({}, { strict: false }), ${s(collection)});`,
        ...indent(body, 8),
        "        console.log(result);",
        "    } finally {",
        "        await connection.close();",
        "    }",
        "}",
        "",
        "main().catch(console.error);",
      ];
    case "python":
      collected.add("from pymongo import MongoClient");
      return [
        `client = MongoClient(${s(uri)})`,
        "try:",
        `    collection = client[${s(database)}][${s(collection)}]`,
        ...indent(body, 4),
        "    print(result)",
        "finally:",
        "    client.close()",
      ];
    case "python_motor":
      collected.add("from motor.motor_asyncio import AsyncIOMotorClient", "import asyncio");
      return [
        "async def main():",
        ...indent(
          [
            `client = AsyncIOMotorClient(${s(uri)})`,
            "try:",
            `    collection = client[${s(database)}][${s(collection)}]`,
            ...indent(body, 4),
            "    print(result)",
            "finally:",
            "    client.close()",
          ],
          4,
        ),
        "",
        "",
        "asyncio.run(main())",
      ];
    case "java":
      collected.add("import com.mongodb.client.MongoClient;", "import com.mongodb.client.MongoClients;", "import com.mongodb.client.MongoCollection;");
      return [
        `try (MongoClient client = MongoClients.create(${s(uri)})) {`,
        `    MongoCollection<Document> collection = client.getDatabase(${s(database)}).getCollection(${s(collection)});`,
        ...indent(body, 4),
        "    System.out.println(result);",
        "}",
      ];
    case "csharp":
      return [
        `var client = new MongoClient(${s(uri)});`,
        `var collection = client.GetDatabase(${s(database)}).GetCollection<BsonDocument>(${s(collection)});`,
        "",
        ...body,
      ];
    case "go":
      collected.add("fmt", GO_MONGO, GO_OPTIONS);
      return [
        "func main() {",
        "    ctx := context.Background()",
        `    client, err := mongo.Connect(ctx, options.Client().ApplyURI(${s(uri)}))`,
        "    if err != nil { panic(err) }",
        "    defer client.Disconnect(ctx)",
        `    collection := client.Database(${s(database)}).Collection(${s(collection)})`,
        ...indent(body, 4),
        "    fmt.Println(result)",
        "}",
      ];
    case "rust":
      collected.add("use mongodb::Client;");
      return [
        "#[tokio::main]",
        "async fn main() -> mongodb::error::Result<()> {",
        `    let client = Client::with_uri_str(${s(uri)}).await?;`,
        `    let collection = client.database(${s(database)}).collection::<Document>(${s(collection)});`,
        ...indent(body, 4),
        '    println!("{:?}", result);',
        "    Ok(())",
        "}",
      ];
  }
}

function importLines(target: TranslatorTarget, imports: string[], includeDrivers: boolean): string[] {
  if (target === "go") {
    const block = ["import (", ...[...imports].sort().map((name) => `    ${STRING_WRITERS.go(name)}`), ")"];
    return includeDrivers ? ["package main", "", ...block] : block;
  }
  if (target === "javascript") {
    const names = new Set<string>();
    const others: string[] = [];
    for (const statement of imports) {
      const named = /^import\s*\{([^}]*)\}\s*from\s*'mongodb';$/.exec(statement);
      if (named) named[1]!.split(",").map((n) => n.trim()).filter((n) => n !== "").forEach((n) => names.add(n));
      else others.push(statement);
    }
    return names.size === 0 ? others : [...others, `import { ${[...names].sort().join(", ")} } from 'mongodb';`];
  }
  // Sorted as written without the closing semicolon, so "using System;" comes before "using System.Linq;".
  const key = (line: string) => line.replace(/;$/, "");
  return [...imports].sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
}

function transpile(request: TranspileRequest): string {
  const language = getLanguageDefinition(request.outputLanguage);
  if (!language) return fail(TRANSPILE_MESSAGES.unsupportedLanguage);
  const id = language.id;
  const target = language.highlightLanguage;
  const input = request.inputExpression;
  const collected = new Collected();
  let statement: Statement;
  const isFind = input.exportMode !== "Pipeline";

  if (input.exportMode === "Pipeline") {
    const read = readExpression(input.aggregation, "pipeline");
    const stages = read.value;
    const isStage = (stage: BsonValue) => stage.kind === "document" && stage.entries.length === 1 && stage.entries[0]![0].startsWith("$");
    if (stages.kind !== "array" || !stages.items.every(isStage)) fail(TRANSPILE_MESSAGES.pipelineStages);
    statement = aggregateStatement(id, translateExpression(read, target, collected));
  } else {
    const filter = readExpression(input.filter, "filter");
    if (!isDocument(filter.value)) fail(TRANSPILE_MESSAGES.notDocument("filter"));
    const projection = optionalDocument(input.project, "projection");
    const sort = optionalDocument(input.sort, "sort");
    const skip = decimalText(input.skip, /^\d+$/, TRANSPILE_MESSAGES.skip);
    const limit = decimalText(input.limit, /^-?\d+$/, TRANSPILE_MESSAGES.limit);
    if ((id === "java" || id === "csharp") && [skip, limit].some((n) => n !== undefined && Math.abs(n) > INT32_MAX)) fail(TRANSPILE_MESSAGES.int32);
    if (id === "csharp" && limit !== undefined && limit < 0) fail(TRANSPILE_MESSAGES.negativeLimit);
    const f = translateExpression(filter, target, collected, request.useBuilders && id === "java");
    const p = projection && translateExpression(projection, target, collected);
    const s = sort && translateExpression(sort, target, collected);
    statement = findStatement(id, f, p, s, skip, limit);
  }
  collected.add(...statementImports(id, isFind));

  let body = statement.lines;
  if (target === "go") {
    const declarations = collected.goDeclarations;
    if (declarations.join("\n\n").split(LONG_HELPER).length > 2) fail(TRANSPILE_MESSAGES.ambiguousLong);
    body = [...declarations.flatMap((block) => [...block.split("\n"), ""]), ...body].map((line) => renameGoCalls(line, "parseInt", "parseInt64"));
  }
  const [database, ...rest] = (request.namespace ?? "mydb.mycollection").split(".");
  const uri = request.protectConnectionStrings ? PROTECTED_URI : (request.uri ?? "mongodb://localhost:27017");
  let lines = request.includeDrivers ? program(id, target, body, uri, database ?? "", rest.join("."), collected) : body;
  if (target === "rust") lines = ["// MongoDB Rust driver 2.x", ...lines];
  if (request.includeImports) {
    const head = importLines(target, collected.imports, request.includeDrivers);
    if (head.length > 0) lines = [...head, "", ...lines];
  }
  return lines.join("\n");
}

export function transpileQuery(request: TranspileRequest): TranspileResult {
  try {
    return { ok: true, code: transpile(request) };
  } catch (error) {
    if (error instanceof TranspileError || error instanceof Error) return { ok: false, message: error.message || TRANSPILE_MESSAGES.unknown };
    return { ok: false, message: TRANSPILE_MESSAGES.unknown };
  }
}
