import { describe, expect, it } from "vitest";
import { MongoQueryParser } from "../../shared/shellParser/index.ts";
import { readListPage } from "./savedQueries/pagedList.ts";
import { removeShellComments } from "./commentRemoval.ts";
import { QueryFileService } from "./queryFileService.ts";
import { buildSaveBody, historyToLoadValue, pastedPipelineValue, queryFileFor } from "./toolbarActions.ts";

const file = (name: string, text: string) => ({ name, text: async () => text });

describe("removeShellComments", () => {
  it.each([
    ["a line comment", "db.a.find() // all\n", "db.a.find()"],
    ["a block comment over lines", "/* head\n still */db.a.find({n: 1})  \n\n", "db.a.find({n: 1})"],
    ["// inside a string", 'db.a.find({url: "http://x/*y*/"}) // tail', 'db.a.find({url: "http://x/*y*/"})'],
    ["an escaped quote before //", "db.a.find({s: 'it\\'s // here'})", "db.a.find({s: 'it\\'s // here'})"],
    ["only comments: kept as written", "  // just a note\n/* and this */  ", "// just a note\n/* and this */"],
    ["trailing blanks of each line", "let a = 1;   \nlet b = 2;\t", "let a = 1;\nlet b = 2;"],
  ])("%s", (_name, script, expected) => {
    expect(removeShellComments(script)).toBe(expected);
  });
});

describe("readListPage", () => {
  it.each([
    ["metadata says more", [{ id: 1 }, { _metadata: { hasNext: true, nextSkip: 7 } }], 0, 5, [1], true, 7],
    ["metadata without nextSkip", [{ id: 1 }, { _metadata: { hasNext: false } }], 5, 5, [1], false, 10],
    ["a full page without metadata", [{ id: 1 }, { id: 2 }], 4, 2, [1, 2], true, 6],
    ["a short page without metadata", [{ id: 1 }], 0, 5, [1], false, 5],
    ["an empty reply", [], 10, 5, [], false, 15],
    ["only the metadata item", [{ _metadata: { hasNext: true, nextSkip: 5 } }], 0, 5, [], false, 5],
    ["not a list", { detail: "x" }, 0, 5, [], false, 5],
  ])("%s", (_name, reply, skip, size, ids, hasNext, nextSkip) => {
    const page = readListPage<{ id: number }>(reply, skip, size);
    expect(page.entries.map((e) => e.id)).toEqual(ids);
    expect([page.hasNext, page.nextSkip]).toEqual([hasNext, nextSkip]);
  });
});

describe("QueryFileService.loadFile", () => {
  const asQuery = { allowedExtensions: [".js"], parse: true, queryType: "query" as const };
  it.each([
    ["a .txt file", file("q.txt", "db.a.find()"), asQuery, "Invalid file type. Only .js files are allowed."],
    ["a blank file", file("Q.JS", " \n\t"), asQuery, "File is empty or contains only whitespace."],
    ["a script that does not parse", file("q.js", "db.a.find({"), asQuery, "Failed to parse file content: Parser error: Error executing user code: "],
    ["a find as aggregation", file("a.js", "db.a.find({})"), { ...asQuery, queryType: "aggregation" as const }, "Failed to parse file content: Invalid aggregation pipeline format."],
  ])("refuses %s", async (_name, input, options, message) => {
    await expect(QueryFileService.loadFile(input, options)).rejects.toThrow(message);
  });

  it("reads a find file's parts, an aggregation's stages in shell syntax, and SQL as text", async () => {
    await expect(QueryFileService.loadFile(file("q.js", 'db.getCollection("a").find({n: {$gt: 2}}, {n: 1}).sort({n: -1})'), asQuery)).resolves.toEqual({
      filter: { n: { $gt: 2 } },
      projection: { n: 1 },
      sort: { n: -1 },
    });
    await expect(
      QueryFileService.loadFile(file("a.js", 'db.a.aggregate([{$match: {at: ISODate("2024-01-02")}}, {$limit: 3}])'), { ...asQuery, queryType: "aggregation" }),
    ).resolves.toEqual([
      { operator: "$match", query: '{at: ISODate("2024-01-02T00:00:00.000Z")}', enabled: true },
      { operator: "$limit", query: "3", enabled: true },
    ]);
    await expect(QueryFileService.loadFile(file("q.sql", "SELECT 1"), { allowedExtensions: [".sql"], parse: true, queryType: "sql" })).resolves.toBe("SELECT 1");
  });

  it("never runs what a file says beyond reading it", async () => {
    const marker = "__query_file_ran__";
    const text = `globalThis.${marker} = 1; db.a.find({})`;
    await QueryFileService.loadFile(file("q.js", text), asQuery).catch(() => undefined);
    expect((globalThis as Record<string, unknown>)[marker]).toBeUndefined();
  });
});

describe("generated query files", () => {
  const collection = 'odd"name\\with\nbreaks';
  it("a find file with an awkward collection name reads back to the same query", () => {
    const data = { filter: { _id: { $oid: "65a1b2c3d4e5f60718293a4b" }, n: { $gte: 3 } }, projection: { n: 1 }, sort: { n: -1 } };
    const content = QueryFileService.generateCollectionQueryContent(collection, data);
    const [parsed] = MongoQueryParser.parse(content);
    expect(parsed).toMatchObject({ collection, operation: "FIND", ...data });
  });

  it("an empty find is written as find({}) without projection or sort", () => {
    expect(QueryFileService.generateCollectionQueryContent("c", { filter: {}, projection: {}, sort: {} })).toBe('db.getCollection("c").find({});');
  });

  it("an aggregation file gets the leading $ and reads back", async () => {
    const content = await QueryFileService.generateAggregationQueryContent(collection, [
      { operator: "match", query: "{n: /a.b/}", enabled: true },
      { operator: "$limit", query: "2", enabled: true },
    ]);
    const [parsed] = MongoQueryParser.parse(content);
    expect(parsed?.collection).toBe(collection);
    expect(content).toContain('BSONRegExp("a.b", "")');
    expect(parsed?.pipeline).toHaveLength(2);
  });

  it.each([
    [{ queryType: "query" as const, queryData: { collection: {} } }, "Collection name is required to save file"],
    [{ queryType: "aggregation" as const, queryData: { aggregation: { stages: [] } }, collection: "c" }, "No aggregation stages to save"],
    [{ queryType: "shell" as const, queryData: { shell: { raw: "  " } }, collection: "c" }, "No shell query to save"],
    [{ queryType: "sql" as const, queryData: { sql: { query: "" } } }, "No SQL query to save"],
  ])("refuses %j", async (context, message) => {
    await expect(queryFileFor(context)).rejects.toThrow(message);
  });

  it.each([
    [{ queryType: "shell" as const, queryData: { shell: { raw: "db.a.find() // x" } }, collection: "c" }, "c_shell.js", "db.a.find()"],
    [{ queryType: "sql" as const, queryData: { sql: { query: "SELECT *" } } }, "sql_query.sql", "SELECT *"],
  ])("names the file by type", async (context, fileName, content) => {
    expect(await queryFileFor(context)).toEqual({ fileName, content });
  });
});

describe("toolbar actions", () => {
  it("builds a save body per type; a shell script loses its comments", () => {
    expect(buildSaveBody("n", "d", { queryType: "query", queryData: { collection: { filter: { a: 1 } } }, connectionId: "c1", collection: "items", database: "shop" })).toEqual({
      name: "n", description: "d", type: "query", connection_id: "c1", collectionName: "items", database: "shop", filter: { a: 1 }, projection: {}, sort: {},
    });
    expect(buildSaveBody("n", "", { queryType: "shell", queryData: { shell: { raw: 'db.a.find({u: "a//b"}) // c' } } })).toEqual({
      name: "n", description: "", type: "shell", raw: 'db.a.find({u: "a//b"})',
    });
  });

  it("a history entry keeps its sort and re-indents JSON stage bodies", () => {
    const value = historyToLoadValue(
      { id: "h1", operation_type: "AGGREGATE", collection: "items", sort: { n: -1 }, stages: [{ operator: "$match", query: '{"n":1}', enabled: true }, { operator: "$limit", query: "not json", enabled: false }] },
      "aggregation",
    );
    expect(value).toMatchObject({ id: "h1", name: "Query from History", type: "aggregation", sort: { n: -1 }, collectionName: "items" });
    expect(value.stages).toEqual([
      { operator: "$match", query: '{\n  "n": 1\n}', enabled: true },
      { operator: "$limit", query: "not json", enabled: false },
    ]);
  });

  it.each([
    ["a bare list", "[{$limit: 1}];", null],
    ["a command for this collection", "db.items.aggregate([{$limit: 1}])", null],
    ["a command for another", "db.other.aggregate([{$limit: 1}])", "other"],
  ])("a pasted %s names another collection: %s", async (_name, text, other) => {
    const { value, otherCollection } = await pastedPipelineValue(text, { queryType: "aggregation", queryData: { aggregation: { stages: [] } }, collection: "items" });
    expect(otherCollection).toBe(other);
    expect(value).toMatchObject({ id: "clipboard", name: "Pasted Pipeline", collectionName: "items", stages: [{ operator: "$limit", query: "1", enabled: true }] });
  });
});
