// @vitest-environment happy-dom
// The Shell tab's hooks over the real transport and the local backend stand-in, whose shell
// replies are scripted here (the stand-in's own tests run real mongosh children): the tab
// connects on opening, Execute runs the script as Base64 from the first page, the next page
// continues the same cursor by its key, and a syntax error is refused before anything is sent.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../../shared/localBackend/index.ts";
import { shellSettingsService } from "../../../shared/shellSettings/shellSettingsService.ts";
import { toastStore } from "../../../shared/toast/toastCenter.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { installBackendPage, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { versionOnlyMongosh, withShellStandin } from "../../../../testKit/versionOnlyMongosh.ts";
import IntelliShellEditor, { SHELL_TEXTS } from "./IntelliShellEditor.tsx";
import { defaultShellScript } from "./shellScript.ts";

let page: ReturnType<typeof installBackendPage>;
let bodies: Record<string, unknown>[];
const SHELL = "/api/v1/shell/c1";

const shared = withShellStandin("2.12.0");
let standin: Standin;
let mongosh: ReturnType<typeof versionOnlyMongosh>;
beforeEach(async () => {
  ({ standin, mongosh } = shared);
  page = installBackendPage(standin, "shell-tab-user");
  page.bridge.handlers.check_mongosh_binary = () => ({ installed: true, path: mongosh.path });
  resetCloudSession();
  mongoServiceClient.clearPort();
  await shellSettingsService.updateMongoshPath(mongosh.path);
  await standin.clearScripts();
  await standin.script({ method: "GET", path: `${SHELL}/connect/status`, status: 200, body: { connected: false, health_status: "disconnected" } });
  // a connect that answers only after a moment, as mongosh's start does
  await standin.delay({ method: "POST", path: `${SHELL}/connect`, ms: 150 });
  await standin.script({ method: "POST", path: `${SHELL}/connect`, status: 200, body: { success: true } });
  bodies = [];
  const send = mongoServiceClient.executeShell.bind(mongoServiceClient);
  vi.spyOn(mongoServiceClient, "executeShell").mockImplementation((id, body, signal) => (bodies.push(body), send(id, body, signal)));
  toastStore.setState({ toasts: [] });
  useTabsStore.setState({ tabs: [], activeTabId: null });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  page.bridge.uninstall();
});

const rows = (from: number, count: number) => Array.from({ length: count }, (_, i) => ({ n: from + i }));
const b64 = (text: string) => Buffer.from(text, "utf8").toString("base64");

function openTab(shellQuery?: string) {
  const id = useTabsStore.getState().addTab({
    type: "shell", title: "shell: Sample / shop", connectionId: "c1", database: "shop", collection: "orders", ...(shellQuery ? { shellQuery } : {}),
  });
  const tab = useTabsStore.getState().tabs.find((entry) => entry.id === id)!;
  render(<IntelliShellEditor tab={tab} visible onShellQueryChange={() => undefined} />);
  return id;
}

const execute = () => screen.getByRole("button", { name: SHELL_TEXTS.execute }) as HTMLButtonElement;

describe("IntelliShellEditor", () => {
  it("connects, runs the script from the first page and continues the same cursor by its key", async () => {
    const tabId = openTab();
    await vi.waitFor(() => expect(execute().disabled).toBe(false));
    expect(screen.queryByTestId("shell-connection-overlay")).toBeNull();

    await standin.script({
      method: "POST", path: `${SHELL}/execute-shell`, status: 200, times: 1,
      body: { success: true, result: { data: rows(1, 50), _metadata: { hasNext: true, pagination_key: "k1", total_count_is_exact: false, tab_id: tabId } } },
    });
    await standin.script({ method: "GET", path: `${SHELL}/shell-count`, status: 200, body: { count: 70 }, times: 1 });
    fireEvent.click(execute());
    expect(await screen.findByText("Showing 1 to 50 of 70")).toBeTruthy();
    expect(bodies).toEqual([{ database_name: "shop", query: b64(defaultShellScript("orders")), skip: 0, limit: 50, pagination_key: null, tab_id: tabId }]);

    await standin.script({
      method: "POST", path: `${SHELL}/execute-shell`, status: 200, times: 1,
      body: { success: true, result: { data: rows(51, 20), _metadata: { hasNext: false, pagination_key: "k1", total_count: 70, total_count_is_exact: true, tab_id: tabId } } },
    });
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    expect(await screen.findByText("Showing 51 to 70 of 70")).toBeTruthy();
    expect(bodies[1]).toEqual({ database_name: "shop", query: b64(defaultShellScript("orders")), skip: 50, limit: 50, pagination_key: "k1", tab_id: tabId });
    expect((screen.getByRole("button", { name: "Next page" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("refuses a script with a syntax error with a toast and sends nothing", async () => {
    openTab("db.orders..find()");
    await vi.waitFor(() => expect(execute().disabled).toBe(false));
    await act(async () => fireEvent.click(execute()));
    expect(toastStore.getState().toasts.map((t) => t.title)).toContain(SHELL_TEXTS.syntaxError);
    expect(await screen.findByTestId("shell-error")).toBeTruthy();
    expect(bodies).toEqual([]);
  });

  it("shows Connection Failed for a refused connect, and Try Again connects", async () => {
    await standin.clearScripts();
    await standin.script({ method: "GET", path: `${SHELL}/connect/status`, status: 200, body: { connected: false } });
    await standin.script({ method: "POST", path: `${SHELL}/connect`, status: 200, body: { success: false, error: "no" }, times: 1 });
    await standin.script({ method: "POST", path: `${SHELL}/connect`, status: 200, body: { success: true }, times: 1 });
    openTab();
    const overlay = await screen.findByTestId("shell-connection-overlay");
    await vi.waitFor(() => expect(overlay.textContent).toContain(SHELL_TEXTS.connectionFailed));
    fireEvent.click(screen.getByRole("button", { name: SHELL_TEXTS.tryAgain }));
    await vi.waitFor(() => expect(execute().disabled).toBe(false));
  });
});
