import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DATA_SOURCE_TEXTS } from "../src/data-sources.js";
import { ATTACHMENT_TEXTS } from "../src/report-attachments.js";
import { Cloud, inOrganization as as, readyCsvSource, signedInAccount, type Account } from "./cloud.js";

// Changes to a report's attachments: refused when stale or when the alias collides.
let cloud: Cloud;
let ada: Account;
let bob: Account;
let orders: string;
let items: string;

beforeAll(async () => {
  cloud = await Cloud.start();
  ada = await signedInAccount(cloud, "ada@example.com");
  bob = await signedInAccount(cloud, "bob@example.com");
  orders = await readyCsvSource(cloud, ada, "id,total\n1,10\n", "orders");
  items = await readyCsvSource(cloud, ada, "id,sku\n1,A\n", "items");
});
afterAll(() => cloud.close());

async function reportWithTwoSources() {
  const id = (await cloud.api("POST", "/reports/blank", { name: "Sales" }, as(ada))).body.data.id as string;
  await cloud.api("POST", `/reports/${id}/data-sources`, { data_source_id: orders, alias: "orders" }, as(ada));
  await cloud.api("POST", `/reports/${id}/data-sources`, { data_source_id: items, alias: "items" }, as(ada));
  return id;
}
const attachments = async (id: string) => (await cloud.api("GET", `/reports/${id}`, undefined, as(ada))).body.data.data_sources as any[];
const baseline = (entry: any) => Date.parse(entry.updated_at ?? entry.created_at);

describe("report attachments", () => {
  it("makes a source primary and renames or clears an alias at the current baseline", async () => {
    const id = await reportWithTwoSources();
    let [first, second] = await attachments(id);
    expect([first.is_primary, second.is_primary]).toEqual([true, false]);
    const primary = await cloud.api("PATCH", `/reports/${id}/data-sources/${items}`, { is_primary: true, expected_updated_at: baseline(second) }, as(ada));
    expect(primary.status).toBe(200);
    [first, second] = await attachments(id);
    expect([first.is_primary, second.is_primary]).toEqual([false, true]);

    await cloud.advanceClock(1000);
    const renamed = await cloud.api("PATCH", `/reports/${id}/data-sources/${orders}`, { alias: " sales ", expected_updated_at: baseline(first) }, as(ada));
    expect(renamed.body.data.data_sources[0]).toMatchObject({ id: orders, alias: "sales" });
    first = (await attachments(id))[0];
    await cloud.advanceClock(1000);
    const cleared = await cloud.api("PATCH", `/reports/${id}/data-sources/${orders}`, { alias: null, expected_updated_at: baseline(first) }, as(ada));
    expect(cleared.body.data.data_sources[0]).not.toHaveProperty("alias");
  });

  it("refuses a stale baseline, a colliding alias, a missing baseline and another owner", async () => {
    const id = await reportWithTwoSources();
    const [first] = await attachments(id);
    const cases: [unknown, number, string][] = [
      [{ alias: "x", expected_updated_at: baseline(first) - 1 }, 409, ATTACHMENT_TEXTS.stale],
      [{ alias: "ITEMS", expected_updated_at: baseline(first) }, 409, DATA_SOURCE_TEXTS.aliasTaken],
      [{ alias: "x" }, 400, ATTACHMENT_TEXTS.expected],
    ];
    for (const [input, status, error] of cases) {
      const answer = await cloud.api("PATCH", `/reports/${id}/data-sources/${orders}`, input, as(ada));
      expect([answer.status, answer.body.error]).toEqual([status, error]);
    }
    expect((await cloud.api("PATCH", `/reports/${id}/data-sources/${orders}`, { is_primary: true, expected_updated_at: 1 }, as(bob))).status).toBe(404);
    expect((await attachments(id)).map((entry) => entry.alias)).toEqual(["orders", "items"]);
  });

  it("detaches a source, handing primary to the first remaining one", async () => {
    const id = await reportWithTwoSources();
    const detached = await cloud.api("DELETE", `/reports/${id}/data-sources/${orders}`, undefined, as(ada));
    expect(detached.body.data.data_sources).toEqual([expect.objectContaining({ id: items, is_primary: true })]);
    expect((await cloud.api("DELETE", `/reports/${id}/data-sources/${orders}`, undefined, as(ada))).body.error).toBe(ATTACHMENT_TEXTS.notAttached);
  });
});
