// @vitest-environment happy-dom
// The Connection Manager in a page, against the real local backend stand-in.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../../shared/localBackend/index.ts";
import { toastStore, nodeText } from "../../../shared/toast/toastCenter.ts";
import {
  CONNECTION_STATUS_CHANGE_EVENT,
  useConnectionStore,
  type ConnectionState,
  type ConnectionSummary,
} from "../../../state/connectionStore.ts";
import { useFolderStore } from "../../../state/folderStore.ts";
import { advance } from "../../../../testKit/advance.ts";
import { installBackendPage, startStandin, type LoggedRequest, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { realSleep, untilReal } from "../../../../testKit/realClock.ts";
import { ConnectionManager } from "./ConnectionManager.tsx";
import { groupConnections } from "../../../state/connectionGroups.ts";
import * as T from "./connectionManagerTexts.ts";

let standin: Standin;
let page: ReturnType<typeof installBackendPage>;
let testNumber = 0;
let uid = "";
const initialConnections = useConnectionStore.getState();
const initialFolders = useFolderStore.getState();

beforeAll(async () => {
  // the test's document has an origin of its own, which the stand-in must admit
  standin = await startStandin({ allowOrigins: [window.location.origin] });
});
afterAll(() => standin?.stop());
beforeEach(async () => {
  uid = `manager-user-${++testNumber}`;
  page = installBackendPage(standin, uid);
  resetCloudSession();
  mongoServiceClient.clearPort();
  useConnectionStore.setState(initialConnections as ConnectionState, true);
  useFolderStore.setState({ ...initialFolders, expandedFolderIds: new Set() }, true);
  toastStore.setState({ toasts: [] });
  await standin.clearScripts();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  page.bridge.uninstall();
});

const toasts = () => toastStore.getState().toasts.map((entry) => `${nodeText(entry.title)} / ${nodeText(entry.description)}`);
const apiRequests = async (): Promise<LoggedRequest[]> => (await standin.requests()).filter((request) => request.url.startsWith("/api/v1"));

async function saveConnection(name: string, folderId = ""): Promise<string> {
  const reply = await mongoServiceClient.createConnection({
    name,
    folder_id: folderId,
    server: { type: "standalone", host: "127.0.0.1", port: 1 },
  });
  return reply.data.id;
}

describe("grouping", () => {
  it("lists a connection of a missing folder under Uncategorized", () => {
    const connections: ConnectionSummary[] = [
      { id: "a", name: "A", folder_id: "gone" },
      { id: "b", name: "B", folder_id: "f1" },
      { id: "c", name: "C" },
    ];
    const groups = groupConnections(connections, [{ id: "f1", name: "Work" }]);
    expect(groups.uncategorized.map((entry) => entry.id)).toEqual(["a", "c"]);
    expect(groups.byFolder.get("f1")?.map((entry) => entry.id)).toEqual(["b"]);
  });
});

describe("closing from the store in a page", () => {
  it("tells the workspace through connection-status-change", async () => {
    const id = await saveConnection("Closing");
    await standin.script({ method: "GET", path: `/api/v1/connections/${id}`, status: 200, body: { id, name: "Closing", is_connected: true } });
    await standin.script({ method: "GET", path: `/api/v1/databases/${id}/list`, status: 200, body: [] });
    await useConnectionStore.getState().selectConnection(id);
    let changes = 0;
    const count = () => (changes += 1);
    window.addEventListener(CONNECTION_STATUS_CHANGE_EVENT, count);
    try {
      await useConnectionStore.getState().closeConnection(id);
    } finally {
      window.removeEventListener(CONNECTION_STATUS_CHANGE_EVENT, count);
    }
    expect(changes).toBe(1);
    expect(useConnectionStore.getState().selectedConnections).toEqual([]);
  });
});

describe("ConnectionManager", () => {
  it("shows the error panel when a load fails, and Retry loads again", async () => {
    await standin.script({ method: "GET", path: "/api/v1/folders/", status: 500, body: { detail: "boom" } });
    render(<ConnectionManager isOpen onClose={() => {}} />);
    expect(await screen.findByText(T.LOAD_FAILED_HEADING)).toBeTruthy();
    expect(screen.getByText(T.LOAD_FAILED_TEXT)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: T.RETRY }));
    expect(await screen.findByText(`${T.UNCATEGORIZED}${T.EMPTY_SUFFIX}`)).toBeTruthy();
  });

  it("sends nothing when a card is dropped on its own group, and moves it to another", async () => {
    const folder = await mongoServiceClient.createFolder("Work");
    const id = await saveConnection("Shop");
    render(<ConnectionManager isOpen onClose={() => {}} />);
    const work = await screen.findByRole("group", { name: "Work" });
    const uncategorized = screen.getByRole("group", { name: T.UNCATEGORIZED });
    const data = JSON.stringify({ connectionId: id, sourceFolderId: null });
    const drop = (target: HTMLElement) =>
      fireEvent.drop(target, { dataTransfer: { getData: (type: string) => (type === T.DRAG_DATA_TYPE ? data : ""), dropEffect: "move" } });
    await standin.clearRequests();
    drop(uncategorized);
    // a move the drop sent would be logged before this later request of the same client
    await mongoServiceClient.getConnections();
    expect((await apiRequests()).filter((request) => request.method === "PATCH")).toEqual([]);

    drop(work);
    await waitFor(() => expect(toasts()).toContain(`${T.SUCCESS} / ${T.CONNECTION_MOVED}`));
    expect((await mongoServiceClient.getConnections())[0]?.folder_id).toBe(folder.id);
    expect(within(work).getByText("1")).toBeTruthy();
  });

  it("refuses a blank folder name without a request and reports a failed creation", async () => {
    render(<ConnectionManager isOpen onClose={() => {}} />);
    await screen.findByText(`${T.UNCATEGORIZED}${T.EMPTY_SUFFIX}`);
    fireEvent.click(screen.getByRole("button", { name: T.ADD_FOLDER }));
    const field = await screen.findByPlaceholderText(T.FOLDER_NAME_PLACEHOLDER);
    fireEvent.change(field, { target: { value: "   " } });
    await standin.clearRequests();
    fireEvent.click(screen.getByRole("button", { name: T.CREATE }));
    await waitFor(() => expect(toasts()).toContain(`${T.ERROR} / ${T.FOLDER_NAME_EMPTY}`));
    expect(await apiRequests()).toEqual([]);

    await standin.script({ method: "POST", path: "/api/v1/folders/", status: 500, body: { detail: "disk full" } });
    fireEvent.change(field, { target: { value: " Prod " } });
    fireEvent.click(screen.getByRole("button", { name: T.CREATE }));
    await waitFor(() => expect(toasts()).toContain(`${T.ERROR} / ${T.FOLDER_CREATE_FAILED}`));
    expect(toasts()).not.toContain(`${T.SUCCESS} / ${T.FOLDER_CREATED}`);
    expect(screen.getByPlaceholderText(T.FOLDER_NAME_PLACEHOLDER)).toBeTruthy();
  });

  it("gives a shared card no menu and does not open it without a login", async () => {
    await standin.script({
      method: "GET",
      path: "/api/v1/connections/",
      status: 200,
      body: [{ id: "team_1", name: "Team", uri: "mongodb://t", source: "cloud", is_shared: true, credential_status: "missing" }],
    });
    render(<ConnectionManager isOpen onClose={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: `${T.TOGGLE_GROUP} ${T.UNCATEGORIZED}` }));
    const card = await screen.findByText("Team");
    expect(screen.queryByRole("button", { name: `${T.CONNECTION_MENU} Team` })).toBeNull();
    expect(card.closest("[data-testid=connection-card]")?.getAttribute("draggable")).toBe("false");
    await standin.clearRequests();
    fireEvent.doubleClick(card);
    await waitFor(() => expect(toasts()).toContain(`${T.LOGIN_REQUIRED_TITLE} / ${T.LOGIN_REQUIRED_TEXT}`));
    expect((await apiRequests()).some((request) => request.url.startsWith("/api/v1/connections/team_1"))).toBe(false);
  });

  it("shows Connecting for about a second even when the open is quick", async () => {
    const id = await saveConnection("Quick");
    await standin.script({ method: "GET", path: `/api/v1/connections/${id}`, status: 200, body: { id, name: "Quick", is_connected: true } });
    await standin.script({ method: "GET", path: `/api/v1/databases/${id}/list`, status: 200, body: ["shop"] });
    let closed = 0;
    render(<ConnectionManager isOpen onClose={() => (closed += 1)} />);
    fireEvent.click(await screen.findByRole("button", { name: `${T.TOGGLE_GROUP} ${T.UNCATEGORIZED}` }));
    fireEvent.click(await screen.findByText("Quick"));
    // the page's clock stands still while the open's requests run in real time
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    fireEvent.click(screen.getByRole("button", { name: T.CONNECT }));
    const pause = () => act(() => realSleep(10));
    await untilReal(() => screen.queryByText(T.CONNECTING) !== null, { pause });
    const opened = () => useConnectionStore.getState().selectedConnections.some((entry) => entry.id === id);
    await untilReal(() => opened() && !useConnectionStore.getState().isLoading, { pause });
    await advance(T.MINIMUM_CONNECT_MS - 1);
    expect(closed).toBe(0);
    expect(screen.getByText(T.CONNECTING)).toBeTruthy();
    await advance(1);
    expect(closed).toBe(1);
    expect(toasts()).toContain(`${T.CONNECTION_SUCCESSFUL} / ${T.DATABASE_CONNECTION_ESTABLISHED}`);
    expect(useConnectionStore.getState().selectedConnections.map((entry) => entry.id)).toEqual([id]);
    await act(async () => {});
  });
});
