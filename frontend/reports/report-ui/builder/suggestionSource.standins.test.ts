// @vitest-environment happy-dom
// The builder's suggestion function over the reports client, against the cloud stand-in.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCloudStandin, type CloudStandin } from "../../../testKit/cloudStandin.ts";
import { untilReal } from "../../../testKit/realClock.ts";
import { reportAuthConfig } from "../reportAuthConfig.ts";
import { ReportsApiService } from "../reportsApi.ts";
import { cloudSuggestions, SUGGESTIONS_FAILED } from "./suggestionSource.ts";
import { reportOwnerSession } from "../testing/reportOwnerSession.ts";

const EMAIL = "sugg@example.com";
const PASSWORD = "correct horse battery";

let cloud: CloudStandin;
let api: ReportsApiService;

/** A CSV uploaded as the upload dialog does it; answers the ready source's id. */
async function readyCsvSource(csv: string): Promise<string> {
  const init = await api.uploadDataSourceInit({ name: "Orders", original_format: "csv", original_filename: "orders.csv" });
  const id = (init.data as { id: string }).id;
  const signed = (await api.uploadDataSourcePresignedUrl(id, { filename: "orders.csv", contentType: "text/csv", size: csv.length })).data as { presignedUrl: string; key: string };
  expect((await fetch(signed.presignedUrl, { method: "PUT", headers: { "Content-Type": "text/csv" }, body: csv })).status).toBe(200);
  await api.uploadDataSourceComplete(id, { staging_key: signed.key });
  let status: { terminal?: boolean; status?: string } = {};
  await untilReal(async () => {
    status = (await api.uploadDataSourceStatus(id)).data as typeof status;
    return status.terminal === true;
  });
  expect(status.status).toBe("ready");
  return id;
}

beforeAll(async () => {
  cloud = await startCloudStandin();
  await cloud.seedUser(EMAIL, PASSWORD);
  const { token, orgId } = await reportOwnerSession(cloud, EMAIL, PASSWORD);
  expect(reportAuthConfig.set({ endpoint: `${cloud.url}/api/v1`, token, orgId, salesChannel: "web" })).toBe(true);
  api = new ReportsApiService();
});
afterAll(async () => {
  reportAuthConfig.clear();
  await cloud?.stop();
});

describe("cloud suggestions", () => {
  it("answers the service's suggestions for a source's columns", async () => {
    const source = await readyCsvSource("city,total\nOslo,3\nLima,4\n");
    const report = ((await api.createBlankReport("Suggested", "", source)).data as { id: string }).id;
    const suggestions = await cloudSuggestions(api)(report, { analysisGoals: "cities" }, source);
    expect(suggestions.map((s) => s.type)).toEqual(["table", "kpi", "bar"]);
    expect(suggestions[2]!.duckdb_query).toContain("{{DATASET}}");
    const sent = (await cloud.requests()).filter((r) => r.method === "POST" && r.path === "/api/v1/suggestions/suggest");
    expect(sent).toHaveLength(1);
  });

  it("fails with the service's message for an unknown source", async () => {
    await expect(cloudSuggestions(api)("r", undefined, "missing")).rejects.toThrow("Data source not found");
  });

  it.each([
    [{ success: false, error: "Quota reached" }, "Quota reached"],
    [{ success: false }, SUGGESTIONS_FAILED],
  ])("a reply without success fails with its error: %j", async (reply, message) => {
    await expect(cloudSuggestions({ getSuggestions: async () => reply })("r", undefined, "s")).rejects.toThrow(message);
  });
});
