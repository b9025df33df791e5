import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CONVERSION_TEXTS } from "../src/report-conversion.js";
import { Cloud, inOrganization as as, signedInAccount, type Account } from "./cloud.js";

// A legacy report's dataset becomes a data source attached in the legacy entry's place.
let cloud: Cloud;
let ada: Account;
let bob: Account;

beforeAll(async () => {
  cloud = await Cloud.start();
  ada = await signedInAccount(cloud, "ada@example.com");
  bob = await signedInAccount(cloud, "bob@example.com");
});
afterAll(() => cloud.close());

async function legacyReport() {
  const id = (await cloud.api("POST", "/reports/blank", { name: "Orders 2024", description: "Old one" }, as(ada))).body.data.id as string;
  await cloud.api(
    "PUT",
    `/reports/${id}/configuration`,
    {
      data_sources: [{ id: "__legacy__", is_primary: true, alias: "orders" }],
      connection_id: "conn-1",
      query_metadata: { database_name: "shop", collection_name: "orders", query: { total: { $gt: 1 } } },
      dataframe_schema: { columns: [{ name: "total", type: "DOUBLE" }, { name: "sku", type: "VARCHAR" }] },
    },
    as(ada),
  );
  return id;
}

describe("legacy report conversion", () => {
  it("creates a ready source from the report's context and attaches it in the legacy entry's place", async () => {
    const id = await legacyReport();
    const answer = await cloud.api("POST", `/reports/${id}/convert-to-data-source`, {}, as(ada));
    expect(answer.status).toBe(200);
    const sourceId = answer.body.data.data_source_id as string;
    expect(sourceId).toMatch(/\S/);

    const report = (await cloud.api("GET", `/reports/${id}`, undefined, as(ada))).body.data;
    expect(report.has_legacy_source).toBe(false);
    expect(report.data_sources).toEqual([expect.objectContaining({ id: sourceId, alias: "orders", is_primary: true, status: "ready" })]);

    const source = (await cloud.api("GET", `/data-sources/${sourceId}`, undefined, as(ada))).body.data;
    expect(source).toMatchObject({
      name: "Orders 2024",
      source_type: "collection",
      connection_id: "conn-1",
      database_name: "shop",
      collection_name: "orders",
      dataframe_schema: { columns: [{ name: "total", type: "DOUBLE" }, { name: "sku", type: "VARCHAR" }] },
    });
  });

  it("refuses a report without a legacy dataset, a second conversion and another owner", async () => {
    const plain = (await cloud.api("POST", "/reports/blank", { name: "New" }, as(ada))).body.data.id as string;
    const legacy = await legacyReport();
    const count = async () => ((await cloud.api("GET", "/data-sources?limit=100", undefined, as(ada))).body.data.data_sources as unknown[]).length;
    const before = await count();
    expect((await cloud.api("POST", `/reports/${legacy}/convert-to-data-source`, {}, as(bob))).status).toBe(404);
    expect((await cloud.api("POST", `/reports/${legacy}/convert-to-data-source`, {}, as(ada))).status).toBe(200);
    for (const id of [plain, legacy]) {
      const answer = await cloud.api("POST", `/reports/${id}/convert-to-data-source`, {}, as(ada));
      expect([answer.status, answer.body.error]).toEqual([409, CONVERSION_TEXTS.notLegacy]);
    }
    expect(await count()).toBe(before + 1);
  });
});
