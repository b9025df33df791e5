import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Cloud, inOrganization, readyCsvSource, signedInAccount, type Account } from "./cloud.js";

// A report block's SQL runs over its report's attached sources only, with no file,
// network or configuration access.
let cloud: Cloud;
let ada: Account;
let reportId = "";
let otherReportId = "";

const ORDERS = 'id,customer,amount,it"s\n1,Ada,12.5,a\n2,Bob,7,b\n3,100% \'sure\' _x_ \\,1,c\n';
const ITEMS = "order_id,sku\n1,pen\n1,ink\n2,pad\n";

const query = (body: Record<string, unknown>, report = reportId) => cloud.api("POST", `/reports/${report}/query`, body, inOrganization(ada));
const rows = async (body: Record<string, unknown>) => {
  const answer = await query(body);
  expect(answer.status).toBe(200);
  expect(answer.body.error).toBeUndefined();
  return answer.body;
};

beforeAll(async () => {
  cloud = await Cloud.start();
  ada = await signedInAccount(cloud, "ada@example.com");
  const orders = await readyCsvSource(cloud, ada, ORDERS, "Orders");
  const items = await readyCsvSource(cloud, ada, ITEMS, "Items");
  const secret = await readyCsvSource(cloud, ada, "token\nhunter2\n", "Secret");
  reportId = (await cloud.api("POST", "/reports/blank", { name: "Sales" }, inOrganization(ada))).body.data.id;
  otherReportId = (await cloud.api("POST", "/reports/blank", { name: "Other" }, inOrganization(ada))).body.data.id;
  for (const [report, id, alias, primary] of [
    [reportId, orders, "orders", true],
    [reportId, items, "items", false],
    [otherReportId, secret, "secret", true],
  ] as const) {
    const attached = await cloud.api("POST", `/reports/${report}/data-sources`, { data_source_id: id, alias, is_primary: primary }, inOrganization(ada));
    expect(attached.status).toBe(200);
  }
}, 60_000);
afterAll(() => cloud.close());

describe("report queries", () => {
  it.each([
    ["the default table query", "SELECT * FROM '{{DATASET}}' LIMIT 100", 3],
    ["a final semicolon and blank", "SELECT id FROM {{DATASET}}; ", 3],
    ["a trailing line comment", "SELECT * FROM (SELECT * FROM {{DATASET}} -- all of it\n) AS q LIMIT 10 OFFSET 0", 3],
    ["a quoted column with an inner quote", 'SELECT "it""s" FROM {{DATASET}} WHERE "it""s" = \'b\'', 1],
    ["literal %, _, quote and backslash in a LIKE with ESCAPE", "SELECT id FROM {{DATASET}} WHERE customer LIKE '100\\% ''sure'' \\_x\\_ \\\\' ESCAPE '\\'", 1],
    ["a % that must not match everything", "SELECT id FROM {{DATASET}} WHERE customer LIKE 'A\\%' ESCAPE '\\'", 0],
  ])("%s", async (_case, sql, count) => {
    const answer = await rows({ query: sql, visualizationId: "v1" });
    expect(answer.success).toBe(true);
    expect(answer.rowCount).toBe(count);
  });

  it("types the columns and binds a block to its own source", async () => {
    const answer = await rows({ query: "SELECT sum(amount) AS total, max(id) AS top FROM {{DATASET}}" });
    expect(answer.columns).toEqual(["total", "top"]);
    expect(answer.data).toEqual([[20.5, 3]]);
    const second = (await cloud.api("GET", `/reports/${reportId}`, undefined, inOrganization(ada))).body.data.data_sources[1].id;
    expect((await rows({ query: "SELECT count(*) AS n FROM {{DATASET}}", data_source_id: second })).data).toEqual([[3]]);
  });

  it("joins two attachments by their aliases", async () => {
    const answer = await rows({
      query: "SELECT o.customer, count(*) AS n FROM orders o JOIN items i ON i.order_id = o.id GROUP BY o.customer ORDER BY o.customer",
      cross_source: true,
      data_source_aliases: ["orders", "items"],
    });
    expect(answer.data).toEqual([["Ada", 2], ["Bob", 1]]);
  });

  it.each([
    ["reading a file", "SELECT * FROM read_csv('/etc/passwd')"],
    ["a file as a table", "SELECT * FROM '/etc/passwd'"],
    ["a URL", "SELECT * FROM 'https://example.org/data.csv'"],
    ["another database", "ATTACH 'other.db' AS other"],
    ["turning file access back on", "SET enable_external_access = true"],
    ["unlocking the configuration", "SET lock_configuration = false"],
    ["installing an extension", "INSTALL httpfs"],
    ["two statements", "SELECT 1; SELECT 2"],
    ["another report's source", "SELECT * FROM secret"],
  ])("refuses %s", async (_case, sql) => {
    const answer = await query({ query: sql, cross_source: true, data_source_aliases: ["orders", "secret"] });
    expect(answer.status).toBe(200);
    expect(answer.body.success).toBe(false);
    expect(answer.body.error).toEqual(expect.any(String));
    expect(JSON.stringify(answer.body)).not.toContain("root:");
    expect(JSON.stringify(answer.body)).not.toContain("hunter2");
  });

  it("answers 404 for a report that is not the caller's", async () => {
    const eve = await signedInAccount(cloud, "eve@example.com");
    const answer = await cloud.api("POST", `/reports/${reportId}/query`, { query: "SELECT 1" }, inOrganization(eve));
    expect(answer.status).toBe(404);
  });
});
