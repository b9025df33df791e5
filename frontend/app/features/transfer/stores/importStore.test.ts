// The import store against the real local backend and MongoDB stand-ins.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../../shared/localBackend/index.ts";
import { installBackendPage, openStandinConnection, startStandin, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../../../testKit/mongoStandin.ts";
import { untilReal } from "../../../../testKit/realClock.ts";
import { useImportStore, type ImportPlan } from "./importStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";

let standin: Standin;
let mongo: RunningMongo;
let page: ReturnType<typeof installBackendPage>;
let connectionId = "";
let testNumber = 0;
const store = () => useImportStore.getState();
const planPath = () => `/api/v1/data/${connectionId}/imports/import-plan`;
// one file, two readings: with ";" it has two fields, with "," one
const CSV = new Blob(["a;b\n1;2\n"]);
const config = (delimiter: string) => ({ file_format: "CSV", collection_name: "people", delimiter, import_mode: "skip" });
const fields = (plan: ImportPlan | null) => Object.keys(plan?.detected_fields ?? {});

beforeAll(async () => {
  [standin, mongo] = await Promise.all([startStandin(), startMongoStandin()]);
});
afterAll(async () => {
  await Promise.all([standin?.stop(), mongo?.stop()]);
});
beforeEach(async () => {
  page = installBackendPage(standin, `import-user-${++testNumber}`);
  resetCloudSession();
  mongoServiceClient.clearPort();
  connectionId = await openStandinConnection(mongo.port);
  await standin.clearDelays();
  store().cleanup();
  useImportStore.setState({ activeTasks: {} });
});
afterEach(() => page.bridge.uninstall());

describe("generateImportPlan", () => {
  it("keeps the newer of two analyses; the older reply still reaches its caller", async () => {
    await standin.hold({ method: "POST", path: planPath() });
    const older = store().generateImportPlan(connectionId, "imports", CSV, config("COMMA"));
    await standin.untilHeld();
    const newer = await store().generateImportPlan(connectionId, "imports", CSV, config("SEMICOLON"));
    expect(fields(newer)).toEqual(["a", "b"]);
    await standin.release();
    expect(fields(await older)).toEqual(["a;b"]);
    expect(fields(store().importPlan)).toEqual(["a", "b"]);
  });

  it("a current failure is stored and passed on; an outdated one is dropped", async () => {
    const bad = new Blob(['a,b\n"1,2\n']);
    await expect(store().generateImportPlan(connectionId, "imports", bad, config("COMMA"))).rejects.toThrow("Line 2: A quoted field is not closed");
    expect(store().error).toBe("Line 2: A quoted field is not closed");

    await standin.hold({ method: "POST", path: planPath() });
    const older = store().generateImportPlan(connectionId, "imports", bad, config("COMMA"));
    await standin.untilHeld();
    await store().generateImportPlan(connectionId, "imports", CSV, config("SEMICOLON"));
    await standin.release();
    await expect(older).resolves.toBeNull();
    expect(store().error).toBeNull();
    expect(fields(store().importPlan)).toEqual(["a", "b"]);
  });

  it("closing the import tab cleans up, and a reply that lands after it is not kept", async () => {
    await store().generateImportPlan(connectionId, "imports", CSV, config("SEMICOLON"));
    useImportStore.setState({ error: "old", isImporting: true });
    const tabId = useTabsStore.getState().addTab({ type: "import", title: "import: imports", connectionId, database: "imports", collection: "" });
    await standin.hold({ method: "POST", path: planPath() });
    const late = store().generateImportPlan(connectionId, "imports", CSV, config("COMMA"));
    await standin.untilHeld();
    useTabsStore.getState().removeTab(tabId);
    expect(store()).toMatchObject({ importPlan: null, error: null, isImporting: false });
    await standin.release();
    await late;
    expect(store().importPlan).toBeNull();
  });
});

describe("startImport", () => {
  it("records the queued task with the backend's total, then the task runs to the end", async () => {
    const started = store().startImport({
      connectionId,
      database: "imports",
      file: new Blob(["name\nAda\nByron\n"]),
      config: { file_format: "CSV", collection_name: "people", import_mode: "skip", delimiter: "COMMA", type_conversions: {} },
    });
    expect(store().isImporting).toBe(true);
    const { taskId, queuePosition } = await started;
    expect(store().isImporting).toBe(false);
    expect(store().activeTasks[taskId]).toEqual({
      task_id: taskId,
      queue_position: queuePosition,
      total: 2,
      processed: 0,
      percentage: 0,
      status: "queued",
      error: null,
    });
    let status: Record<string, unknown> = {};
    await untilReal(async () => {
      status = await mongoServiceClient.getTaskStatus(taskId);
      return status.status === "completed" || /fail|error|cancel/.test(String(status.status));
    });
    expect(status).toMatchObject({ status: "completed", processed_documents: 2 });
  });

  it("a failure sets the error, clears the flag and is passed on", async () => {
    const start = store().startImport({
      connectionId,
      database: "imports",
      file: new Blob(["a\n1\n"]),
      config: { file_format: "CSV", collection_name: "system.people" },
    });
    await expect(start).rejects.toThrow("Invalid collection name: system.people");
    expect(store()).toMatchObject({ isImporting: false, error: "Invalid collection name: system.people" });
    expect(store().activeTasks).toEqual({});
  });
});
