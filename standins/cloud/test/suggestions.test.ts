import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Cloud, inOrganization, readyCsvSource, signedInAccount, type Account } from "./cloud.js";

let cloud: Cloud;
let ada: Account;
let orders = "";
let numbers = "";

const suggest = (dataSourceId: string, who = ada) => cloud.api("POST", "/suggestions/suggest", { reportId: "r", context: {}, dataSourceId }, inOrganization(who));

beforeAll(async () => {
  cloud = await Cloud.start();
  ada = await signedInAccount(cloud, "ada@example.com");
  orders = await readyCsvSource(cloud, ada, "id,customer,amount\n1,Ada,12.5\n2,Bob,7\n", "Orders");
  numbers = await readyCsvSource(cloud, ada, "a,b\n1,2\n", "Numbers");
}, 60_000);
afterAll(() => cloud.close());

describe("suggestions", () => {
  it("a table, a count KPI and a bar chart over the first text column", async () => {
    const answer = await suggest(orders);
    expect(answer.status).toBe(200);
    const suggestions = answer.body.data.suggestions;
    expect(suggestions.map((s: { type: string }) => s.type)).toEqual(["table", "kpi", "bar"]);
    expect(suggestions[2].duckdb_query).toContain('GROUP BY "customer"');
    expect(suggestions.every((s: { duckdb_query: string }) => s.duckdb_query.includes("{{DATASET}}"))).toBe(true);
  });

  it("no text or date column: no chart", async () => {
    const suggestions = (await suggest(numbers)).body.data.suggestions;
    expect(suggestions.map((s: { type: string }) => s.type)).toEqual(["table", "kpi"]);
  });

  it("an unknown source or another user's source answers success false", async () => {
    const bob = await signedInAccount(cloud, "bob@example.com");
    for (const answer of [await suggest("nope"), await suggest(orders, bob)]) {
      expect(answer.body.success).toBe(false);
      expect(answer.body.data).toBeUndefined();
    }
  });
});
