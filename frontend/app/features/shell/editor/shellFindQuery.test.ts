import { describe, expect, it } from "vitest";
import { encodeShellScript } from "./shellScript.ts";
import { shellFindQueryOf, simpleShellFind } from "../../../state/shellFindQuery.ts";

describe("simpleShellFind", () => {
  it.each([
    ['db.users.find({ age: { $gt: 5 } }).sort({ name: 1 }).limit(5)', { collection: "users", operation: "FIND", filter: { age: { $gt: 5 } }, sort: { name: 1 }, limit: 5 }],
    ['db["a-b"].find({}, { name: 1 }).skip(10)', { collection: "a-b", operation: "FIND", projection: { name: 1 }, skip: 10 }],
    ['db.getCollection("orders").findOne({ _id: ObjectId("65a000000000000000000001"), n: -1 })', { collection: "orders", operation: "FIND_ONE", limit: 1 }],
  ])("%s is a simple find", (script, expected) => {
    expect(simpleShellFind(script)).toMatchObject(expected);
  });

  it.each([
    ["a variable in the filter", "var a = 5; db.users.find({ age: a }).sort({ name: 1 }).limit(5)"],
    ["a variable alone", "db.users.find({ age: a })"],
    ["a computed limit", "db.users.find({}).limit(2 + 3)"],
    ["three arguments", "db.users.find({}, {}, {})"],
    ["another method", "db.users.aggregate([])"],
    ["a chained toArray", "db.users.find({}).toArray()"],
    ["a second statement", "db.users.find({}); db.users.find({})"],
    ["not db", "other.users.find({})"],
    ["a getCollection on a variable", "db.getCollection(name).find({})"],
    ["a regular expression", "db.users.find({ name: /x/ })"],
    ["not a script", "show dbs"],
  ])("%s is not", (_name, script) => {
    expect(simpleShellFind(script)).toBeNull();
  });
});

describe("shellFindQueryOf", () => {
  const script = "db.users.find({ a: 1 })";
  const record = { type: "shell", rawBackup: script, encodedQuery: encodeShellScript(script) };
  const metadata = { hasNext: true, nextSkip: 50, paginationKey: "k1", executedShellQuery: encodeShellScript(script) };

  it("answers the find only for the rows the recorded script produced", () => {
    expect(shellFindQueryOf(record, [{ a: 1 }], metadata)).toMatchObject({ isShellQuery: true, hasShellPagination: true, shellFindQuery: { collection: "users" } });
    const other = { ...metadata, executedShellQuery: encodeShellScript("db.users.find({})") };
    expect(shellFindQueryOf(record, [{ a: 1 }], other)).toMatchObject({ isShellQuery: true, hasShellPagination: false, shellFindQuery: null });
    expect(shellFindQueryOf(record, [1, 2], metadata).shellFindQuery).toBeNull();
    expect(shellFindQueryOf({ ...record, type: "query" }, [{ a: 1 }], metadata)).toMatchObject({ isShellQuery: false, shellFindQuery: null });
  });
});
