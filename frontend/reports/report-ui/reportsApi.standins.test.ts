// @vitest-environment happy-dom
// The report app's cloud client against the real stand-ins: the cloud service and,
// for a desktop-local regeneration, the local backend with a MongoDB stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { readTokenSubject } from "../../app/shared/reports/tokenClaims.ts";
import { startCloudStandin, type CloudStandin } from "../../testKit/cloudStandin.ts";
import { startStandin, type Standin } from "../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../testKit/mongoStandin.ts";
import { untilReal } from "../../testKit/realClock.ts";
import { REPORT_AUTH_UPDATED_EVENT, reportAuthConfig } from "./reportAuthConfig.ts";
import { DESKTOP_RENEWAL_WAIT_MS, REPORTS_API_TEXTS, ReportsApiService } from "./reportsApi.ts";
import { reportOwnerSession } from "./testing/reportOwnerSession.ts";

const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";

let cloud: CloudStandin;
let backend: Standin;
let mongo: RunningMongo;
let token = "";
let orgId = "";

const signIn = () => reportOwnerSession(cloud, EMAIL, PASSWORD);

function configure(channel: "desktop" | "web", withToken = token, endpoint = `${cloud.url}/some/path/api/v1`) {
  reportAuthConfig.clear();
  expect(reportAuthConfig.set({ endpoint, token: withToken, orgId, salesChannel: channel })).toBe(true);
}

const calls = async (method: string, path: string) => (await cloud.requests()).filter((r) => r.method === method && r.path === path).length;

/** Frames the page under a parent whose postMessage the test answers. */
function framedBy(onMessage: (message: unknown) => void) {
  const parent = { postMessage: vi.fn((message: unknown) => onMessage(message)) };
  const spy = vi.spyOn(window, "parent", "get").mockReturnValue(parent as unknown as Window);
  return { parent, restore: () => spy.mockRestore() };
}

beforeAll(async () => {
  [cloud, backend, mongo] = await Promise.all([startCloudStandin(), startStandin({ allowOrigins: [location.origin] }), startMongoStandin()]);
  await cloud.seedUser(EMAIL, PASSWORD);
  ({ token, orgId } = await signIn());
});
afterAll(async () => {
  await Promise.all([cloud?.stop(), backend?.stop(), mongo?.stop()]);
});
beforeEach(async () => {
  await cloud.control("DELETE", "/requests").catch(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  reportAuthConfig.clear();
});

/** Asks for the task's status until it has completed or failed; its last status. */
async function finalStatus(api: ReportsApiService, taskId: string): Promise<string> {
  let status = "";
  await untilReal(async () => {
    status = String((await api.getReportTaskStatus(taskId)).status);
    return status === "completed" || /fail|error|cancel/.test(status);
  });
  return status;
}

describe("reports client against the cloud stand-in", () => {
  it("sends to the endpoint's origin + /api/v1 with the authorised headers", async () => {
    configure("web");
    const api = new ReportsApiService();
    const created = await api.createBlankReport("Sales", "Q1");
    const id = (created.data as { id: string }).id;
    const page = await api.getMyReports(1, 10);
    expect((page.data as { reports: { id: string }[] }).reports.map((report) => report.id)).toContain(id);
    const paths = (await cloud.requests()).map((r) => `${r.method} ${r.path}`);
    expect(paths).toContain("POST /api/v1/reports/blank");
    expect(paths).toContain("GET /api/v1/reports/my-reports");
    expect(paths.some((p) => p.includes("/some/path"))).toBe(false);
  });

  it("renews two 401s at once in the browser with one /auth/refresh, and both resume", async () => {
    const { token: renewed } = await signIn();
    configure("web", "stale.token.value");
    await cloud.fault({ method: "POST", path: "/api/v1/auth/refresh", status: 200, body: { success: true, data: { token: renewed } }, times: 1 });
    const api = new ReportsApiService();
    const [first, second] = await Promise.all([api.getMyReports(), api.getMyReports(2, 5)]);
    expect(first.success).toBe(true);
    expect(second.success).toBe(true);
    expect(await calls("POST", "/api/v1/auth/refresh")).toBe(1);
    expect(await calls("GET", "/api/v1/reports/my-reports")).toBe(4);
    expect(reportAuthConfig.getAuthToken()).toBe(renewed);
  });

  it("never renews on 403", async () => {
    reportAuthConfig.clear();
    reportAuthConfig.set({ endpoint: cloud.url, token, orgId: "org_not_mine", salesChannel: "web" });
    const api = new ReportsApiService();
    const failure = await api.getMyReports().catch((error: unknown) => error as { message: string; status: number });
    expect(failure).toMatchObject({ status: 403, message: "You are not a member of this organization" });
    expect(await calls("POST", "/api/v1/auth/refresh")).toBe(0);
  });

  it("in the desktop frame, both 401s resume with the token the parent hands over", async () => {
    const { token: renewed } = await signIn();
    configure("desktop", "stale.token.value");
    const frame = framedBy(() => {
      // the parent answers on its own time, as the report tab does
      setTimeout(() => {
        reportAuthConfig.set({ endpoint: reportAuthConfig.getEndpoint(), token: renewed, orgId, salesChannel: "desktop" });
        window.dispatchEvent(new Event(REPORT_AUTH_UPDATED_EVENT));
      }, 50);
    });
    const api = new ReportsApiService();
    const replies = await Promise.all([api.getMyReports(), api.getMyReports()]);
    expect(replies.map((reply) => reply.success)).toEqual([true, true]);
    expect(frame.parent.postMessage).toHaveBeenCalledWith({ type: "tarnwick:report-auth-request", version: 1 }, "*");
    expect(await calls("POST", "/api/v1/auth/refresh")).toBe(0);
  });

  it(`in the desktop frame, gives up after ${DESKTOP_RENEWAL_WAIT_MS} ms without an answer`, async () => {
    configure("desktop", "stale.token.value");
    framedBy(() => undefined);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    let failure: unknown = null;
    const asking = new ReportsApiService().getMyReports().catch((error: unknown) => (failure = error));
    // the cloud's 401 comes in real time; the wait for the parent's answer runs on the fake clock
    await untilReal(() => vi.getTimerCount() > 0);
    await vi.advanceTimersByTimeAsync(DESKTOP_RENEWAL_WAIT_MS - 1);
    expect(failure).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    await asking;
    expect((failure as Error | null)?.message).toBe(REPORTS_API_TEXTS.notRenewed);
  });
});

describe("desktop-local regeneration", () => {
  it('goes to the local backend with uid = sub for a "local_" connection, then to the cloud path once completed', async () => {
    configure("desktop");
    const uid = readTokenSubject(token)!;
    const created = await fetch(`${backend.base}/api/v1/connections/?storage_type=local`, {
      method: "POST",
      headers: { "Content-Type": "application/json", uid, "X-Organization-Id": orgId, "X-Backend-Secret": backend.secret },
      body: JSON.stringify({
        name: "Local",
        server: { type: "standalone", host: "127.0.0.1", port: mongo.port },
        auth: { mechanism: "none", auth_source: "admin" },
        ssl: { enabled: false, allow_invalid_certificates: false, allow_invalid_hostnames: false, tls_protocol: "TLS" },
        options: { serverSelectionTimeoutMS: 2000 },
      }),
    });
    const connection = ((await created.json()) as { data: { id: string } }).data.id;
    expect(connection.startsWith("local_")).toBe(true);
    const opened = await fetch(`${backend.base}/api/v1/connections/${connection}`, {
      headers: { uid, "X-Organization-Id": orgId, "X-Backend-Secret": backend.secret },
    });
    expect(((await opened.json()) as { is_connected: boolean }).is_connected).toBe(true);

    const api = new ReportsApiService({ getBackend: async () => ({ port: backend.port, secret: backend.secret }) });
    const plan = { report_plan: { query_metadata: { database: "shop", collection: "orders" }, fields: [], estimated_documents: 0, id: "r1" } };
    const started = await api.refreshReport(connection, "r1", plan);
    const taskId = started.task_id as string;
    const status = await finalStatus(api, taskId);
    expect(status).toBe("completed");
    // preflights carry no uid; the requests themselves must
    const local = (await backend.requests()).filter((r) => r.method !== "OPTIONS" && r.url.includes("/api/v1/reports/"));
    expect(local.length).toBeGreaterThanOrEqual(2);
    for (const request of local) expect(request.headers.uid).toBe(uid);

    // The task has ended: the next status request is the cloud's.
    await api.getReportTaskStatus(taskId).catch(() => undefined);
    expect(await calls("GET", `/api/v1/py/reports/task/${taskId}`)).toBe(1);
    expect(await calls("POST", `/api/v1/py/reports/${connection}/generate`)).toBe(0);
  });
});

describe("members and derived share operations against the cloud stand-in", () => {
  it("maps the organisation's members and never throws from a share operation", async () => {
    configure("web");
    const api = new ReportsApiService();
    const members = await api.getTeamMembers();
    expect(members.success).toBe(true);
    expect(members.members).toEqual([expect.objectContaining({ email: EMAIL, role: "owner", isSelf: false, id: expect.any(String) })]);
    expect(members.members[0]!.id).toBe(readTokenSubject(token));

    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const toggled = (await api.togglePublicShare("no-such-report", true)) as { success: boolean; error: string };
    expect(toggled.success).toBe(false);
    expect(toggled.error).toEqual(expect.any(String));
    expect(await api.getPublicShareStatus("no-such-report")).toMatchObject({ success: false });
  });
});

describe("cloud refresh tasks against the cloud stand-in", () => {
  it("starts a cloud refresh of a report and follows its task to the end", async () => {
    configure("web");
    const api = new ReportsApiService();
    const reportId = ((await api.createBlankReport("Refreshed")).data as { id: string }).id;
    const started = await api.refreshReport("cloud-connection", reportId);
    const taskId = started.task_id as string;
    // The task's state as started; the report's own "generating" lasts 300 ms, which a busy
    // machine outruns (the stand-in's tests pin that state with their own clock).
    expect(started.status).toBe("running");
    const status = await finalStatus(api, taskId);
    expect(status).toBe("completed");
    expect(((await api.getReport(reportId)).data as { status: string }).status).toBe("ready");
    expect(await calls("POST", "/api/v1/py/reports/cloud-connection/generate")).toBe(1);
  });
});
