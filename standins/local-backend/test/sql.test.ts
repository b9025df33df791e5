// SQL statements translated and run against the MongoDB stand-in through the driver. The expected
// documents follow MongoDB's documented semantics for the operators each translation uses.
import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { SQL_FEATURES } from "../src/sql/features.js";
import { api, openLocalConnection, startStandin, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const uid = "sql-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let direct: MongoClient;
let c = "";

const post = (path: string, body: unknown) => api(backend, path, { method: "POST", uid, body: JSON.stringify(body) });
const execute = (sql: string, extra: Record<string, unknown> = {}) => post(`/api/v1/sql/execute/${c}`, { sql_query: sql, database: "shop", page: 1, pageLimit: 50, ...extra });
const rows = (result: any[]) => result.filter((item) => !("_metadata" in item));

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  direct = new MongoClient(mongo.uri);
  const shop = direct.db("shop");
  await shop.collection("users").insertMany([
    { _id: 1 as any, name: "ana", code: "a.b1", age: 30, city: "Oslo", email: "ana@example.com", created: new Date("2024-03-05T10:20:30Z") },
    { _id: 2 as any, name: "bo", code: "axb2", age: 25, city: "Rome", email: "bo@example.com", created: new Date("2023-07-01T00:00:00Z") },
    { _id: 3 as any, name: "cy", code: "a.b", age: 41, city: "Oslo", email: null, created: new Date("2024-12-31T23:59:59Z") },
    { _id: 4 as any, name: "di", code: "A.B9", age: 25, city: "Lima", created: new Date("2022-02-02T00:00:00Z") },
  ]);
  await shop.collection("orders").insertMany([
    { _id: 10 as any, user_id: 1, total: 5, item: "pen" },
    { _id: 11 as any, user_id: 1, total: 7, item: "ink" },
    { _id: 12 as any, user_id: 3, total: 20, item: "pad" },
  ]);
  await shop.collection("staff").insertMany([
    { _id: 1 as any, name: "bo", age: 25, city: "Rome" },
    { _id: 2 as any, name: "eve", age: 52, city: "Rome" },
    { _id: 3 as any, name: "fay", age: 19, city: "Oslo" },
  ]);
  c = await openLocalConnection(backend, mongo.port, uid);
}, 120000);
afterAll(async () => {
  await direct?.close();
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

// One row a listed feature: the statement, the operation it becomes, and the rows it gives.
const READS: Array<[string, string, string, unknown[]]> = [
  ["columns", "SELECT name, age AS years FROM users WHERE _id = 1", "AGGREGATE", [{ name: "ana", years: 30 }]],
  ["comparison", "SELECT name FROM users WHERE age >= 30 AND city <> 'Rome' AND 40 > age ORDER BY name", "FIND", [{ name: "ana" }]],
  ["in", "SELECT name FROM users WHERE city IN ('Rome', 'Lima') OR age NOT IN (30, 41, 25) ORDER BY name", "FIND", [{ name: "bo" }, { name: "di" }]],
  ["between", "SELECT name FROM users WHERE age BETWEEN 25 AND 30 ORDER BY name", "FIND", [{ name: "ana" }, { name: "bo" }, { name: "di" }]],
  // IS NULL matches a null value and a missing field alike, as { field: null } does.
  ["null", "SELECT name FROM users WHERE email IS NULL ORDER BY name", "FIND", [{ name: "cy" }, { name: "di" }]],
  ["logic", "SELECT name FROM users WHERE NOT (city = 'Oslo' OR age > 40) ORDER BY name", "FIND", [{ name: "bo" }, { name: "di" }]],
  // "." is no wildcard: 'a.b%' misses "axb2", and the match is case-sensitive, so "A.B9" is missed too.
  ["like", "SELECT name FROM users WHERE code LIKE 'a.b%' ORDER BY name", "FIND", [{ name: "ana" }, { name: "cy" }]],
  ["order", "SELECT name FROM users ORDER BY age DESC, name ASC", "FIND", [{ name: "cy" }, { name: "ana" }, { name: "bo" }, { name: "di" }]],
  ["limit", "SELECT name FROM users ORDER BY name LIMIT 2 OFFSET 1", "FIND", [{ name: "bo" }, { name: "cy" }]],
  ["distinct", "SELECT DISTINCT city FROM users ORDER BY city", "AGGREGATE", [{ city: "Lima" }, { city: "Oslo" }, { city: "Rome" }]],
  [
    "group",
    "SELECT user_id, SUM(total) AS spent, COUNT(*) AS n FROM orders GROUP BY user_id HAVING spent > 6 ORDER BY user_id",
    "AGGREGATE",
    [{ user_id: 1, spent: 12, n: 2 }, { user_id: 3, spent: 20, n: 1 }],
  ],
  [
    "join",
    "SELECT u.name, o.item FROM users u JOIN orders o ON u._id = o.user_id ORDER BY o.item",
    "AGGREGATE",
    [{ name: "ana", item: "ink" }, { name: "cy", item: "pad" }, { name: "ana", item: "pen" }],
  ],
  [
    // 2024-03-05 is a Tuesday ($dayOfWeek 3) and day 65 of a leap year. (WEEK is checked in its translation:
    // the MongoDB stand-in's $week counts one more than the documented strftime %U.)
    "dates",
    "SELECT DATE(created) AS day, YEAR(created) AS y, MONTH(created) AS m, DAY(created) AS d, DAYOFWEEK(created) AS dw, DAYOFYEAR(created) AS dy, HOUR(created) AS h, MINUTE(created) AS mi, SECOND(created) AS s FROM users WHERE YEAR(created) = 2024 AND MONTH(created) = 3",
    "AGGREGATE",
    [{ day: "2024-03-05", y: 2024, m: 3, d: 5, dw: 3, dy: 65, h: 10, mi: 20, s: 30 }],
  ],
];

const MORE_READS: Array<[string, string, unknown[]]> = [
  ["LIKE with _ for one character", "SELECT name FROM users WHERE code LIKE 'a_b_' ORDER BY name", [{ name: "ana" }, { name: "bo" }]],
  ["NOT LIKE", "SELECT name FROM users WHERE code NOT LIKE 'a.b%' ORDER BY name", [{ name: "bo" }, { name: "di" }]],
  ["IS NOT NULL", "SELECT name FROM users WHERE email IS NOT NULL ORDER BY name", [{ name: "ana" }, { name: "bo" }]],
  ["LIMIT offset, count", "SELECT name FROM users ORDER BY name LIMIT 1, 2", [{ name: "bo" }, { name: "cy" }]],
  ["a LEFT JOIN keeps users without orders", "SELECT u.name FROM users u LEFT JOIN orders o ON u._id = o.user_id WHERE o.total IS NULL ORDER BY name", [{ name: "bo" }, { name: "di" }]],
  ["a regex character in LIKE stands for itself", "SELECT name FROM users WHERE code LIKE '%(%'", []],
];

describe("POST /sql/execute", () => {
  it("covers every listed feature", () => {
    const covered = new Set([...READS.map((row) => row[0]), "count", "insert", "update", "delete"]);
    expect(SQL_FEATURES.map((feature) => feature.id).filter((id) => !covered.has(id))).toEqual([]);
  });

  it.each(READS)("%s: %s", async (_feature, sql, operation, expected) => {
    const { status, body } = await execute(sql);
    expect(status).toBe(200);
    expect(body).toMatchObject({ success: true, operation });
    expect(rows(body.result)).toEqual(expected);
  });

  it.each(MORE_READS)("%s", async (_name, sql, expected) => {
    const { body } = await execute(sql);
    expect(body.success).toBe(true);
    expect(rows(body.result)).toEqual(expected);
  });

  it("count: COUNT(*) alone counts the matching documents", async () => {
    const { body } = await execute("SELECT COUNT(*) FROM users WHERE city = 'Oslo'");
    expect(body).toMatchObject({ success: true, operation: "COUNT_DOCUMENTS", result: { count: 2 } });
  });

  it("pages a result with its marker", async () => {
    const first = await execute("SELECT name FROM users ORDER BY name", { page: 1, pageLimit: 3 });
    expect(rows(first.body.result)).toEqual([{ name: "ana" }, { name: "bo" }, { name: "cy" }]);
    expect(first.body.result.at(-1)._metadata).toMatchObject({ hasNext: true, nextSkip: 3 });
    const second = await execute("SELECT u.name, o.item FROM users u JOIN orders o ON u._id = o.user_id ORDER BY o.item", { page: 2, pageLimit: 2 });
    expect(rows(second.body.result)).toEqual([{ name: "ana", item: "pen" }]);
    expect(second.body.result.at(-1)._metadata).toMatchObject({ hasNext: false, nextSkip: 3 });
  });

  it.each([
    ["insert", "INSERT INTO notes (_id, text, author) VALUES (1, 'it''s', 'ana'), (2, 'y', NULL)", { insertedCount: 2 }, "notes", [{ _id: 1, text: "it's", author: "ana" }, { _id: 2, text: "y", author: null }]],
    [
      "update",
      "UPDATE staff SET city = 'Bergen', age = age + 1 WHERE name = 'bo'",
      { matchedCount: 1, modifiedCount: 1 },
      "staff",
      [{ _id: 1, name: "bo", age: 26, city: "Bergen" }, { _id: 2, name: "eve", age: 52, city: "Rome" }, { _id: 3, name: "fay", age: 19, city: "Oslo" }],
    ],
    ["delete", "DELETE FROM staff WHERE age > 50 OR city = 'Oslo'", { deletedCount: 2 }, "staff", [{ _id: 1, name: "bo", age: 26, city: "Bergen" }]],
  ])("%s writes through the driver", async (operation, sql, summary, collection, after) => {
    const { body } = await execute(sql);
    expect(body).toMatchObject({ success: true, operation: operation.toUpperCase(), result: [summary] });
    expect(await direct.db("shop").collection(collection).find().sort({ _id: 1 }).toArray()).toEqual(after);
  });

  it.each([
    ["a syntax error", "SELEC name FROM users", /^SQL syntax error at line 1, column 7: unexpected "name"$/],
    ["a misplaced keyword", "SELECT name FROM users\nWHERE ORDER BY name", /^SQL syntax error at line 2, column 13: unexpected "BY"$/],
    ["a statement cut short", "SELECT name FROM users WHERE", /^SQL syntax error at line 1, column 29: unexpected the end of the statement$/],
    ["an unsupported join", "SELECT * FROM users u RIGHT JOIN orders o ON u._id = o.user_id", /^Unsupported SQL: RIGHT JOIN$/],
    ["a subquery", "SELECT name FROM users WHERE _id IN (SELECT user_id FROM orders)", /^Unsupported SQL: IN with anything but a column/],
    ["an unknown function", "SELECT SOUNDEX(name) FROM users", /^Unsupported SQL: the function SOUNDEX\(\)$/],
    ["two statements", "SELECT name FROM users; DELETE FROM users", /^Unsupported SQL: more than one statement/],
    ["a field read as an operator", "SELECT name FROM users WHERE `$where` = 'sleep(1000)'", /^Invalid field name: \$where$/],
  ])("answers %s as a failure naming it", async (_name, sql, message) => {
    const { status, body } = await execute(sql);
    expect(status).toBe(200);
    expect(body.success).toBe(false);
    expect(body.error.message).toMatch(message);
    expect(body.message).toBe(body.error.message);
  });

  it("keeps a run in the history as type sql, once for all its pages", async () => {
    await execute("SELECT name FROM users WHERE age = 41");
    await execute("SELECT name FROM users WHERE age = 41", { page: 2 });
    const { body } = await api(backend, `/api/v1/query-history/?connection_id=${c}&type=sql&limit=100`, { uid });
    const entries = rows(body.data ?? body).filter((entry: any) => entry.query === "SELECT name FROM users WHERE age = 41");
    expect(entries).toHaveLength(1);
    expect(entries[0]).toMatchObject({ type: "sql", database: "shop", operation_type: "SQL" });
  });
});

describe("POST /sql/translate and /sql/count, GET /sql/supported-features", () => {
  it("translates into the shell command and the query data", async () => {
    const sql = "SELECT name FROM users WHERE code LIKE 'a.b%' ORDER BY age DESC LIMIT 5 OFFSET 2";
    const { body } = await post(`/api/v1/sql/translate/${c}`, { sql_query: sql, database: "shop" });
    expect(body).toMatchObject({
      original_sql: sql,
      mongodb_shell_command: 'db.users.find({ code: { $regex: "^a\\\\.b[\\\\s\\\\S]*$" } }, { name: 1, _id: 0 }).sort({ age: -1 }).skip(2).limit(5)',
      translated_mongodb: { operation: "FIND", collection: "users", database: "shop", skip: 2, limit: 5 },
    });
    expect(body.explanation.description).toContain('"users"');
  });

  it("writes WEEK as $week", async () => {
    const { body } = await post(`/api/v1/sql/translate/${c}`, { sql_query: "SELECT WEEK(created) AS w FROM users", database: "shop" });
    expect(body.translated_mongodb.pipeline).toEqual([{ $project: { w: { $week: "$created" }, _id: 0 } }]);
  });

  it("answers a statement it cannot translate with the error and without a command", async () => {
    const { status, body } = await post(`/api/v1/sql/translate/${c}`, { sql_query: "DROP TABLE users", database: "shop" });
    expect(status).toBe(200);
    expect(body.mongodb_shell_command).toBeUndefined();
    expect(body.error).toMatch(/^Unsupported SQL: DROP statements$/);
  });

  it.each([
    ["SELECT name FROM users WHERE age > 20", 4],
    ["SELECT name FROM users ORDER BY name LIMIT 2 OFFSET 3", 1],
    ["SELECT u.name FROM users u JOIN orders o ON u._id = o.user_id", 3],
  ])("counts every row of %s", async (sql, count) => {
    const { body } = await post(`/api/v1/sql/count/${c}`, { sql_query: sql, database: "shop" });
    expect(body).toEqual({ count });
  });

  it("refuses to count a write", async () => {
    const { status, body } = await post(`/api/v1/sql/count/${c}`, { sql_query: "DELETE FROM users", database: "shop" });
    expect(status).toBe(400);
    expect(body.detail).toBe("Only SELECT statements can be counted");
  });

  it("lists the features from the translator's own table", async () => {
    const { body } = await api(backend, "/api/v1/sql/supported-features", { uid });
    expect(body.operations).toEqual(["SELECT", "INSERT", "UPDATE", "DELETE"]);
    for (const feature of SQL_FEATURES) expect(body.features[feature.operation]).toContain(`  - ${feature.line}`);
    expect(body.data_types.supported.length).toBeGreaterThan(0);
  });
});
