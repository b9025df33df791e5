// @vitest-environment happy-dom
// An upload's task against the real cloud stand-in: the storage PUT as the
// storage sees it, the polling's waits (fake timers), and its endings.
import { createHash } from "node:crypto";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../../../testKit/cloudStandin.ts";
import { untilReal } from "../../../../testKit/realClock.ts";
import { signInOwner } from "../../../../testKit/signedInOwner.ts";
import { installCloudPage, type CloudPage } from "../../../../testKit/cloudPage.ts";
import { useTaskProgressStore } from "../../../state/taskProgressStore.ts";
import { dataSourceService, type DataSourceService } from "../../../shared/dataSources/dataSourceService.ts";
import { uploadFailureText, UPLOAD_TEXTS } from "../../../shared/dataSources/uploadPipeline.ts";
import { pollUploadStatus, uploadDataSource, UploadPollError } from "./uploadTask.ts";

describe("against the cloud", () => {
  const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
  let cloud: CloudStandin;
  let page: CloudPage;
  const csv = "name,amount\nAda,3\nBob,x\n";

  beforeEach(async () => {
    cloud = standin();
    page = installCloudPage();
    useTaskProgressStore.setState({ tasks: {} });
    await signInOwner(cloud);
  });
  afterEach(() => {
    vi.useRealTimers();
    page.uninstall();
  });

  const task = (id: string) => useTaskProgressStore.getState().tasks[id];
  const until = (done: () => boolean) => untilReal(done);

  /** Runs the page's timers one at a time, each once it is due, until the work has ended; its result. */
  async function onFakeTime<T>(work: Promise<T>): Promise<T> {
    let ended = false;
    const watched = work.finally(() => (ended = true));
    while (!ended) {
      await until(() => vi.getTimerCount() > 0 || ended);
      if (!ended) await vi.advanceTimersToNextTimerAsync();
    }
    return watched;
  }

  it("puts the exact bytes with their type and no credentials, then ends ready with the ingest's warnings", async () => {
    const started = await uploadDataSource(new File([csv], "sales.csv", { type: "text/csv" }), { kind: "new", name: " Sales " });
    expect(task(started.taskId)).toMatchObject({ type: "data-source-upload", title: "Sales", status: "running", message: UPLOAD_TEXTS.converting });
    const record = await started.finished;
    expect(record).toMatchObject({ id: started.dataSourceId, status: "ready" });
    expect(task(started.taskId)).toMatchObject({ status: "completed", percentage: 100, message: UPLOAD_TEXTS.complete });
    expect(task(started.taskId)!.warnings!.some((w) => w.startsWith("amount: "))).toBe(true);

    const sha256 = createHash("sha256").update(csv).digest("hex");
    const receipts = await cloud.control<{ contentType: string; size: number; sha256: string; headerNames: string[] }[]>("GET", "/storage-receipts");
    const receipt = receipts.find((r) => r.sha256 === sha256)!;
    expect(receipt).toMatchObject({ contentType: "text/csv", size: csv.length });
    for (const header of ["authorization", "x-organization-id", "x-client-type", "x-refresh-token", "cookie"]) expect(receipt.headerNames).not.toContain(header);
    const put = (await cloud.requests()).find((r) => r.method === "PUT" && r.path.startsWith("/storage/"));
    expect(put).toMatchObject({ status: 200, credentials: [], clientType: null });
  });

  it("waits 1500, 2250, 3375 and 5000 ms between status requests", async () => {
    const started = await uploadInitOnly();
    const pending = { success: true, data: { status: "generating", phase: "converting", terminal: false, data_source: null, warnings: [] } };
    await cloud.fault({ path: `/api/v1/data-sources/${started.id}/upload/status`, status: 200, body: pending, times: 4 });
    await cloud.fault({
      path: `/api/v1/data-sources/${started.id}/upload/status`,
      status: 200,
      body: { success: true, data: { status: "ready", phase: "ready", terminal: true, data_source: { id: started.id, name: "S", status: "ready" }, warnings: [] } },
    });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const asked: number[] = [];
    const start = Date.now();
    const service: DataSourceService = { ...dataSourceService, uploadStatus: (id) => (asked.push(Date.now() - start), dataSourceService.uploadStatus(id)) };
    useTaskProgressStore.getState().addTask({ id: "upload-w", type: "data-source-upload", title: "S", status: "running" });
    let result: unknown = null;
    const polling = pollUploadStatus(started.id, "upload-w", service).then((r) => (result = r));
    for (let n = 1; n <= 5; n++) {
      await until(() => vi.getTimerCount() > 0 || result !== null);
      await vi.advanceTimersToNextTimerAsync();
      await until(() => asked.length >= n);
    }
    await polling;
    expect(asked).toEqual([1500, 3750, 7125, 12125, 17125]);
    expect(result).toMatchObject({ id: started.id, status: "ready" });
    expect(task("upload-w")).toMatchObject({ phase: "ready", message: "Status: ready", syncState: "live" });
  });

  async function uploadInitOnly() {
    return dataSourceService.uploadInit({ name: "S", original_format: "csv", original_filename: "s.csv" });
  }

  it("fails the task with the ingest's message and code", async () => {
    const started = await uploadDataSource(new File(["a,b\n\"open,2\n"], "bad.csv", { type: "text/csv" }), { kind: "new", name: "Bad" });
    expect(await started.finished).toBeNull();
    const failed = task(started.taskId)!;
    expect(failed).toMatchObject({ status: "failed", syncState: "live", message: UPLOAD_TEXTS.notProcessed });
    expect(failed.error).toMatch(/^Line \d+: .+ \(INGEST_PARSE_ERROR\)$/);
  });

  it("ends as unknown after 300000 ms of unfinished answers", async () => {
    const started = await uploadInitOnly();
    await cloud.fault({
      path: `/api/v1/data-sources/${started.id}/upload/status`,
      status: 200,
      body: { success: true, data: { status: "generating", phase: "converting", terminal: false } },
      times: 100,
    });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    useTaskProgressStore.getState().addTask({ id: "upload-t", type: "data-source-upload", title: "S", status: "running" });
    let failure: unknown = null;
    const polling = pollUploadStatus(started.id, "upload-t").catch((e: unknown) => (failure = e));
    while (failure === null) {
      await until(() => vi.getTimerCount() > 0 || failure !== null);
      if (failure !== null) break;
      await vi.advanceTimersToNextTimerAsync();
      await until(() => failure !== null || vi.getTimerCount() > 0);
    }
    await polling;
    expect(failure).toBeInstanceOf(UploadPollError);
    expect(failure).toMatchObject({ message: "Upload ingest timed out", code: "INGEST_TIMEOUT" });
  });

  it("leaves the upload's task unknown, not failed, when the ingest never ends", async () => {
    // the real service, with the stand-in told to answer "still converting" for the new source
    const service: DataSourceService = {
      ...dataSourceService,
      uploadComplete: async (id, stagingKey) => {
        const answer = await dataSourceService.uploadComplete(id, stagingKey);
        await cloud.fault({ path: `/api/v1/data-sources/${id}/upload/status`, status: 200, body: { success: true, data: { status: "generating", phase: "converting", terminal: false } }, times: 100 });
        return answer;
      },
    };
    const started = await uploadDataSource(new File([csv], "sales.csv", { type: "text/csv" }), { kind: "new", name: "Sales" }, { service });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    expect(await onFakeTime(started.finished)).toBeNull();
    expect(task(started.taskId)).toMatchObject({ status: "unknown", syncState: "unknown", error: null, message: UPLOAD_TEXTS.notConfirmed });
  });

  it("stops asking once its task is removed, leaving other tasks alone", async () => {
    const started = await uploadDataSource(new File([csv], "sales.csv", { type: "text/csv" }), { kind: "new", name: "Sales" });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    useTaskProgressStore.getState().addTask({ id: "other", type: "export", title: "Other", status: "running" });
    useTaskProgressStore.getState().removeTask(started.taskId);
    expect(await onFakeTime(started.finished)).toBeNull();
    // a minute of the page's time later, nothing more is due
    await vi.advanceTimersByTimeAsync(60_000);
    expect(vi.getTimerCount()).toBe(0);
    const asked = (await cloud.requests()).filter((r) => r.path.endsWith("/upload/status"));
    expect(asked).toEqual([]);
    expect(task("other")).toMatchObject({ status: "running" });
  });

  it("replaces with expected_updated_at and names the code of a stale one", async () => {
    const first = await uploadDataSource(new File([csv], "sales.csv", { type: "text/csv" }), { kind: "new", name: "Sales" });
    const record = (await first.finished)!;
    const replaced = await uploadDataSource(new File(["name\nCy\n"], "v2.csv"), { kind: "replace", record });
    expect(await replaced.finished).toMatchObject({ id: record.id, status: "ready" });
    const stale = uploadDataSource(new File(["name\nDi\n"], "v3.csv"), { kind: "replace", record });
    const error = await stale.catch((e: unknown) => e);
    expect(uploadFailureText(error)).toMatch(/ \(STALE_DATA_SOURCE\)$/);
  });
});
