import { describe, expect, it } from "vitest";
import { MongoQueryParser } from "../../../shared/shellParser/index.ts";
import { defaultShellScript, encodeShellScript, shellRawQuery } from "./shellScript.ts";

describe("defaultShellScript", () => {
  it.each([
    ["orders", 'db.getCollection("orders").find({});', '// db.orders.find({ status: "active" });'],
    ["a-b", 'db.getCollection("a-b").find({});', '// db["a-b"].find({ status: "active" });'],
    ['a"b\\c', 'db.getCollection("a\\"b\\\\c").find({});', '// db["a\\"b\\\\c"].find({ status: "active" });'],
  ])("names %s as a JSON string", (name, call, shorthand) => {
    const lines = defaultShellScript(name).split("\n");
    expect(lines[0]).toBe("// Shell Query:");
    expect(lines[1]).toBe(call);
    expect(lines[4]).toBe(shorthand);
    // the name survives as one string: the parser reads the same collection back
    expect(MongoQueryParser.parse(defaultShellScript(name))[0]).toMatchObject({ collection: name, operation: "FIND" });
  });

  it("without a collection starts blank, names no collection and has no shorthand", () => {
    const script = defaultShellScript("");
    expect(script.startsWith('\ndb.getCollection("").find({});\n')).toBe(true);
    expect(script).not.toContain("shorthand");
  });
});

describe("shell scripts on the way to the backend", () => {
  it("travel as Base64 of their UTF-8 bytes and are recorded unchanged", async () => {
    const script = 'db.getCollection("café").find({ name: "Zoë 🚀" })';
    const encoded = encodeShellScript(script);
    expect(Buffer.from(encoded, "base64").toString("utf8")).toBe(script);
    const record = await shellRawQuery(script, "shop", "orders");
    expect(record).toMatchObject({ type: "shell", dbName: "shop", collectionName: "café", rawBackup: script, encodedQuery: encoded });
    expect(record.parsedQuery).toMatchObject({ collection: "café", operation: "FIND", filter: { name: "Zoë 🚀" } });
  });

  it("an unparsable script records a plain find on the tab's collection", async () => {
    expect((await shellRawQuery("show dbs", "shop", "orders")).parsedQuery).toEqual({
      collection: "orders",
      operation: "FIND",
      filter: {},
      projection: {},
      sort: {},
    });
  });
});
