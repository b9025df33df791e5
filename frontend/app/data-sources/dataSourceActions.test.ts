// @vitest-environment happy-dom
// The page's actions: bulk delete against the real cloud stand-in, the tally,
// the regenerate decision, relative times and the pagination text.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../testKit/cloudStandin.ts";
import { signInOwner } from "../../testKit/signedInOwner.ts";
import { installCloudPage, type CloudPage } from "../../testKit/cloudPage.ts";
import { cloudApi } from "../shared/cloud/client.ts";
import { useTaskProgressStore } from "../state/taskProgressStore.ts";
import { createBlankReport, dataSourceService } from "../shared/dataSources/dataSourceService.ts";
import { uploadDataSource } from "../features/dataSources/upload/uploadTask.ts";
import { bulkDeleteTally, deleteMany, paginationText, regenerateChoice, relativeTime } from "./dataSourceActions.ts";

describe("bulkDeleteTally", () => {
  it.each([
    [{ deleted: ["a"], skipped: ["b"], failed: ["c"] }, "1 deleted \u00b7 1 skipped (attached to reports) \u00b7 1 failed"],
    [{ deleted: ["a", "b"], skipped: [], failed: [] }, "2 deleted"],
    [{ deleted: [], skipped: [], failed: ["c"] }, "1 failed"],
    [{ deleted: [], skipped: [], failed: [] }, "Nothing to delete"],
  ])("%j reads %j", (outcome, text) => expect(bulkDeleteTally(outcome)).toBe(text));
});

describe("regenerateChoice", () => {
  it.each([
    ["an upload source, which has no connection", { source_type: "upload", connection_id: null }, "replace-upload"],
    ["a query source on a saved connection", { source_type: "collection", connection_id: "c1" }, "wizard"],
    ["a query source on a connection no longer saved", { source_type: "aggregation", connection_id: "gone" }, "connection-unavailable"],
  ] as const)("%s", (_label, source, kind) => expect(regenerateChoice(source, ["c1"]).kind).toBe(kind));
});

describe("relativeTime and paginationText", () => {
  const now = 1_700_000_000_000;
  it.each([
    [null, "never"],
    [undefined, "never"],
    [Number.NaN, "unknown"],
    [now / 1000 - 180, "3 minutes ago"],
    [now / 1000 - 2 * 86400, "2 days ago"],
  ])("%s seconds shows %j", (seconds, text) => expect(relativeTime(seconds, now)).toBe(text));

  it.each([
    [1, 20, 20, 45, "Showing 1\u201320 of 45 data sources"],
    [3, 20, 5, 45, "Showing 41\u201345 of 45 data sources"],
    [1, 20, 1, 1, "Showing 1\u20131 of 1 data source"],
    [2, 20, 0, 20, "Showing 0\u20130 of 20 data sources"],
  ])("page %i of size %i with %i rows of %i", (page, size, rows, total, text) => expect(paginationText(page, size, rows, total)).toBe(text));
});

describe("against the cloud", () => {
  const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
  let cloud: CloudStandin;
  let page: CloudPage;

  beforeEach(async () => {
    cloud = standin();
    page = installCloudPage();
    useTaskProgressStore.setState({ tasks: {} });
    await signInOwner(cloud);
  });
  afterEach(() => page.uninstall());

  async function readySource(name: string): Promise<string> {
    const started = await uploadDataSource(new File(["a\n1\n"], `${name}.csv`), { kind: "new", name });
    return (await started.finished)!.id;
  }

  it("bulk delete of three: one deleted, one attached and skipped, one failed", async () => {
    const [free, attached, failing] = [await readySource("Free"), await readySource("Used"), await readySource("Broken")];
    const reportId = await createBlankReport("Q1", "", null);
    await cloudApi.post(`/reports/${reportId}/data-sources`, { data_source_id: attached, is_primary: true });
    await cloud.fault({ path: `/api/v1/data-sources/${failing}`, method: "DELETE", status: 500, body: { success: false, error: "boom" } });

    const outcome = await deleteMany([free, attached, failing]);
    expect(outcome).toEqual({ deleted: [free], skipped: [attached], failed: [failing] });
    expect(bulkDeleteTally(outcome)).toBe("1 deleted \u00b7 1 skipped (attached to reports) \u00b7 1 failed");
    const left = (await dataSourceService.list()).data_sources.map((s) => s.id).sort();
    expect(left).toEqual([attached, failing].sort());
  });

  it("a failed request carries the service's message and details", async () => {
    const used = await readySource("Used");
    const reportId = await createBlankReport("Q1", "", used);
    const error = await dataSourceService.delete(used).catch((e: unknown) => e);
    expect(error).toMatchObject({ code: "DATA_SOURCE_ATTACHED", details: { attached_reports: [{ id: reportId, name: "Q1" }] } });
    expect((error as Error).message).toContain("Q1");
  });
});
