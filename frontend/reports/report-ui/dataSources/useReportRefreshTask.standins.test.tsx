// @vitest-environment happy-dom
// Following a refresh task against the cloud stand-in's task route, with the page's timers faked.
import { act, renderHook } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { startCloudStandin, type CloudStandin } from "../../../testKit/cloudStandin.ts";
import { untilReal as untilRealTime } from "../../../testKit/realClock.ts";
import { useReportBuilderStore } from "../builder/reportBuilderStore.ts";
import { reportAuthConfig } from "../reportAuthConfig.ts";
import { ReportsApiService } from "../reportsApi.ts";
import { useToast } from "../toast.tsx";
import { REFRESH_GIVE_UP_MS, REFRESH_TASK_TEXTS, useReportRefreshTask, type TaskStatus } from "./useReportRefreshTask.ts";
import { reportOwnerSession } from "../testing/reportOwnerSession.ts";

const EMAIL = "refresh@example.com";
const PASSWORD = "correct horse battery";

let cloud: CloudStandin;
let api: ReportsApiService;
let reportId = "";

beforeAll(async () => {
  cloud = await startCloudStandin();
  await cloud.seedUser(EMAIL, PASSWORD);
  const { token, orgId } = await reportOwnerSession(cloud, EMAIL, PASSWORD);
  reportAuthConfig.set({ endpoint: `${cloud.url}/api/v1`, token, orgId, salesChannel: "desktop" });
  api = new ReportsApiService();
  reportId = ((await api.createBlankReport("Refreshed")).data as { id: string }).id;
});
afterAll(async () => {
  reportAuthConfig.clear();
  await cloud?.stop();
});
afterEach(() => {
  vi.useRealTimers();
});

/** Real time passes (the stand-in and its replies) while the page's clock stands still. */
const untilReal = (condition: () => boolean | Promise<boolean>) =>
  untilRealTime(condition, { pause: () => act(() => new Promise((resolve) => setImmediate(resolve))) });

function mount(getTaskStatus: (id: string) => Promise<TaskStatus>, onCompleted = vi.fn()) {
  const asked = { count: 0, answers: [] as string[] };
  const counted = async (id: string) => {
    asked.count += 1;
    const answer = await getTaskStatus(id);
    asked.answers.push(String(answer.status));
    return answer;
  };
  const notices = renderHook(() => useToast());
  const hook = renderHook(({ key }) => useReportRefreshTask({ getTaskStatus: counted, onCompleted, resetKey: key }), { initialProps: { key: reportId } });
  const notice = () => ({ title: notices.result.current.toasts[0]?.title, description: notices.result.current.toasts[0]?.description });
  return { hook, asked, onCompleted, notice };
}

describe("useReportRefreshTask", () => {
  it("asks first after 1500 ms, then after 2100 ms, and on completion reloads and raises only that source's revision", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const reply = await api.refreshReport("conn-1", reportId, {});
    const taskId = reply.task_id as string;
    // The stand-in's task ends in a fraction of a second of real time: its first answer is
    // scripted as a slow refresh's would be, the later ones are the route's own.
    await cloud.fault({ method: "GET", path: `/api/v1/py/reports/task/${taskId}`, status: 200, body: { success: true, task_id: taskId, status: "running", error: null }, times: 1 });
    const { hook, asked, onCompleted, notice } = mount((id) => api.getReportTaskStatus(id));
    const other = useReportBuilderStore.getState().getRevisionForDataSource("ds-other");
    const refreshed = useReportBuilderStore.getState().getRevisionForDataSource("ds-orders");

    act(() => hook.result.current.onRefreshStarted(reply, reportId, "ds-orders"));
    expect(hook.result.current.isRefreshing).toBe(true);
    expect(notice()).toEqual({ title: REFRESH_TASK_TEXTS.started, description: REFRESH_TASK_TEXTS.keepOpen });

    await act(() => vi.advanceTimersByTimeAsync(1499));
    expect(asked.count).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(asked.count).toBe(1);
    // The page's question is on its way: the scripted answer is its own only once it has come back.
    await untilReal(() => asked.answers.length === 1);
    expect(asked.answers).toEqual(["running"]);
    // The stand-in ends the task in its own (real) time; the page's next question waits 2100 ms.
    await untilReal(async () => (await api.getReportTaskStatus(taskId)).status === "completed");
    await act(() => vi.advanceTimersByTimeAsync(2099));
    expect(asked.count).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await untilReal(() => useReportBuilderStore.getState().getRevisionForDataSource("ds-orders") === refreshed + 1);

    expect(asked.count).toBe(2);
    expect(onCompleted).toHaveBeenCalledWith(reportId);
    expect(useReportBuilderStore.getState().getRevisionForDataSource("ds-other")).toBe(other);
    expect(hook.result.current.isRefreshing).toBe(false);
    expect(notice()).toEqual({ title: REFRESH_TASK_TEXTS.refreshed, description: REFRESH_TASK_TEXTS.ready });
  });

  it("gives up after 600000 ms of unfinished answers, retrying failed requests", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    let calls = 0;
    const { hook, onCompleted, notice } = mount(async () => {
      calls += 1;
      if (calls === 2) throw new Error("offline");
      return { status: "running" };
    });
    act(() => hook.result.current.onRefreshStarted({ task_id: "t-1" }, reportId, null));
    await act(() => vi.advanceTimersByTimeAsync(REFRESH_GIVE_UP_MS - 1));
    expect(hook.result.current.isRefreshing).toBe(true);
    expect(warn).toHaveBeenCalledWith(REFRESH_TASK_TEXTS.pollFailedLog, expect.any(Error));
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(hook.result.current.isRefreshing).toBe(false);
    expect(notice()).toEqual({ title: REFRESH_TASK_TEXTS.notConfirmed, description: REFRESH_TASK_TEXTS.mayRun });
    const asked = calls;
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(calls).toBe(asked);
    expect(onCompleted).not.toHaveBeenCalled();
  });

  it.each([
    ["failed", REFRESH_TASK_TEXTS.failed],
    ["aborted", REFRESH_TASK_TEXTS.canceled],
  ])("tells a %s task with its error", async (status, title) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const { hook, onCompleted, notice } = mount(async () => ({ status, error: "the pipeline broke" }));
    act(() => hook.result.current.onRefreshStarted({ task_id: "t-2" }, reportId, "ds-orders"));
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(notice()).toEqual({ title, description: "the pipeline broke" });
    expect(onCompleted).not.toHaveBeenCalled();
  });

  it("turns a pending notice into the closed text when another report opens or a refresh replaces it", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const { hook, asked, notice } = mount(async () => ({ status: "running" }));
    act(() => hook.result.current.onRefreshStarted({}, reportId, null));
    expect(hook.result.current.isRefreshing).toBe(false);

    act(() => hook.result.current.onRefreshStarted({ task_id: "t-3" }, reportId, null));
    act(() => hook.result.current.onRefreshStarted({ task_id: "t-4" }, reportId, null));
    expect(notice()).toEqual({ title: REFRESH_TASK_TEXTS.started, description: REFRESH_TASK_TEXTS.keepOpen });
    const notices = () => renderHook(() => useToast()).result.current.toasts;
    expect(notices().filter((t) => t.description === REFRESH_TASK_TEXTS.closed)).toHaveLength(1);

    hook.rerender({ key: "another-report" });
    expect(hook.result.current.isRefreshing).toBe(false);
    expect(notices().filter((t) => t.description === REFRESH_TASK_TEXTS.closed)).toHaveLength(2);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(asked.count).toBe(0);
  });
});
