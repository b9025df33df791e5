// @vitest-environment happy-dom
// @vitest-environment-options {"url": "http://localhost:3000/dashboard"}
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { toastStore } from "../../../shared/toast/toastCenter.ts";
import { useClipboardStore } from "../stores/clipboardStore.ts";
import { useConnectionStore, type CollectionEntry } from "../../../state/connectionStore.ts";
import { useDatabasesStore } from "../stores/expandedDatabasesStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { installBackendPage, startStandin, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { DATABASE_DIALOG_TEXTS } from "../dialogs/DatabaseNameDialog.tsx";
import { DatabaseExplorer, FOCUS_CONNECTION_EVENT } from "./DatabaseExplorer.tsx";
import { EXPLORER_TEXTS, MENU_TEXTS } from "./explorerActions.ts";

const PAGE_ORIGIN = "http://localhost:3000";
const NAMES = ["alpha", "beta", "gamma", "delta", "betamax"];
const entry = (name: string, indexCount: number | null = null): CollectionEntry => ({ name, indexCount, isLoadingCount: false });

function seed(collections: CollectionEntry[] = NAMES.map((n) => entry(n))) {
  useConnectionStore.setState({
    selectedConnections: [{ id: "c1", name: "Local", is_connected: true, databases: [{ name: "shop", collections }] }],
    connectionStatus: { c1: "connected" },
    collectionCache: { "c1:shop": collections.map((c) => c.name) },
    loadingCollections: {},
  });
  useDatabasesStore.setState({ expandedDatabases: ["c1:shop"] });
}

const callbacks = () => ({
  onCollectionDoubleClick: vi.fn(),
  onDatabaseSelect: vi.fn(),
  onCollectionSelect: vi.fn(),
  refreshAllConnectionStatuses: vi.fn(async () => {}),
});

function renderExplorer() {
  const props = callbacks();
  render(<DatabaseExplorer websocketConnected {...props} />);
  // the Collections node starts closed without a tab on the database
  fireEvent.click(screen.getByTestId("collections-shop"));
  return props;
}

const row = (name: string) => screen.getByTestId(`collection-${name}`);
const selectedNames = () =>
  NAMES.filter((n) => screen.queryByTestId(`collection-${n}`)?.closest('[role="treeitem"]')?.getAttribute("aria-selected") === "true");
const menuLabels = () => screen.getAllByRole("menuitem").map((item) => item.textContent);
const toastTexts = () => toastStore.getState().toasts.map((t) => `${String(t.title)}: ${String(t.description)}`).reverse();

// happy-dom lays nothing out: the collection list gets the height a window would give it.
const clientHeight = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
Object.defineProperty(HTMLElement.prototype, "clientHeight", {
  configurable: true,
  get(this: HTMLElement) {
    return this.dataset.testid === "collection-list" ? 600 : 0;
  },
});

describe("DatabaseExplorer", () => {
  let standin: Standin;
  afterAll(() => {
    if (clientHeight) Object.defineProperty(HTMLElement.prototype, "clientHeight", clientHeight);
  });
  beforeAll(async () => {
    standin = await startStandin({ allowOrigins: [PAGE_ORIGIN] });
  });
  afterAll(async () => {
    await standin.stop();
  });
  beforeEach(async () => {
    installBackendPage(standin, "u-explorer");
    mongoServiceClient.clearPort();
    await standin.clearScripts();
    toastStore.setState({ toasts: [] });
    useTabsStore.setState({ tabs: [], activeTabId: null });
    useClipboardStore.getState().clearClipboard();
    seed();
  });
  afterEach(cleanup);

  it("Shift selects the range within the searched list only, and then the menu offers the selection", async () => {
    const props = renderExplorer();
    fireEvent.change(screen.getByRole("textbox", { name: `${EXPLORER_TEXTS.search} shop` }), { target: { value: "BET" } });
    await vi.waitFor(() => expect(screen.queryByTestId("collection-gamma")).toBeNull());
    fireEvent.click(within(row("beta")).getByText("beta"));
    fireEvent.click(within(row("betamax")).getByText("betamax"), { shiftKey: true });
    expect(selectedNames()).toEqual(["beta", "betamax"]);
    expect(props.onCollectionSelect).toHaveBeenLastCalledWith("c1", "shop", "betamax");
    fireEvent.contextMenu(row("beta"));
    expect(menuLabels()).toEqual([MENU_TEXTS.copySelected, MENU_TEXTS.dropSelected]);
    fireEvent.click(screen.getByRole("menuitem", { name: MENU_TEXTS.copySelected }));
    expect(useClipboardStore.getState().data).toMatchObject({ type: "collections", sourceCollectionNames: ["beta", "betamax"] });
    expect(toastTexts()).toEqual(["Copied: 2 collections copied to clipboard"]);
  });

  it.each([
    [
      "connection",
      () => screen.getByTestId("connection-c1"),
      [MENU_TEXTS.addDatabase, MENU_TEXTS.pasteDatabase, MENU_TEXTS.refreshConnection, MENU_TEXTS.disconnect, MENU_TEXTS.disconnectOther, MENU_TEXTS.disconnectAll],
    ],
    [
      "database",
      () => screen.getByTestId("database-shop"),
      [MENU_TEXTS.addCollection, MENU_TEXTS.copyDatabase, MENU_TEXTS.pasteCollection, MENU_TEXTS.copyName, MENU_TEXTS.dropDatabase, MENU_TEXTS.refresh, "Shell", "SQL to Mongo"],
    ],
    [
      "collection",
      () => row("alpha"),
      [MENU_TEXTS.copyName, MENU_TEXTS.copyCollection, MENU_TEXTS.renameCollection, MENU_TEXTS.dropCollection, MENU_TEXTS.clearCollection, "Collection", "Shell", "Aggregate", "SQL to Mongo"],
    ],
  ])("the %s menu", (_kind, node, labels) => {
    renderExplorer();
    fireEvent.contextMenu(node());
    expect(menuLabels()).toEqual(labels);
    const disabled = screen.getAllByRole("menuitem").filter((item) => (item as HTMLButtonElement).disabled).map((item) => item.textContent);
    expect(disabled).toEqual(_kind === "connection" ? [MENU_TEXTS.pasteDatabase] : _kind === "database" ? [MENU_TEXTS.pasteCollection] : []);
  });

  it("Copy Name on a collection puts the collection's name on the system clipboard", async () => {
    const written = vi.spyOn(navigator.clipboard, "writeText").mockResolvedValue();
    renderExplorer();
    fireEvent.contextMenu(row("gamma"));
    fireEvent.click(screen.getByRole("menuitem", { name: MENU_TEXTS.copyName }));
    await vi.waitFor(() => expect(toastTexts()).toEqual(['Copied: Collection name "gamma" copied to clipboard']));
    expect(written).toHaveBeenCalledWith("gamma");
  });

  it("pasting a database whose name exists there opens Copy Database with that name, its button off", async () => {
    await standin.script({ method: "POST", path: "/api/v1/databases/copy", status: 200, body: { code: "database_already_exists" } });
    useClipboardStore.getState().copyDatabase("c1", "shop");
    renderExplorer();
    fireEvent.contextMenu(screen.getByTestId("connection-c1"));
    fireEvent.click(screen.getByRole("menuitem", { name: MENU_TEXTS.pasteDatabase }));
    const dialog = await screen.findByRole("dialog");
    expect((within(dialog).getByRole("textbox", { name: DATABASE_DIALOG_TEXTS.name }) as HTMLInputElement).value).toBe("shop");
    expect((within(dialog).getByRole("button", { name: "Copy Database" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("an index count stored as -1 shows 0", () => {
    seed([entry("alpha", -1), entry("beta", 3)]);
    renderExplorer();
    fireEvent.click(within(row("alpha")).getByText("alpha"));
    fireEvent.click(within(row("beta")).getByText("beta"));
    expect(within(row("alpha").parentElement!).getByText("0")).toBeTruthy();
    expect(within(row("beta").parentElement!).getByText("3")).toBeTruthy();
  });

  it("ArrowDown and Enter in the search field open the highlighted collection as a double-click would", async () => {
    const props = renderExplorer();
    const search = screen.getByRole("textbox", { name: `${EXPLORER_TEXTS.search} shop` });
    fireEvent.keyDown(search, { key: "ArrowDown" });
    fireEvent.keyDown(search, { key: "ArrowDown" });
    fireEvent.keyDown(search, { key: "ArrowUp" });
    fireEvent.keyDown(search, { key: "ArrowDown" });
    fireEvent.keyDown(search, { key: "Enter" });
    expect(props.onCollectionDoubleClick).toHaveBeenCalledWith("c1", "shop", "beta");
  });

  it("a focus request for a connection that renders 500 ms later still rings it", async () => {
    vi.useFakeTimers();
    try {
      useConnectionStore.setState({ selectedConnections: [] });
      render(<DatabaseExplorer websocketConnected {...callbacks()} />);
      act(() => void document.dispatchEvent(new CustomEvent(FOCUS_CONNECTION_EVENT, { detail: { connectionId: "c1" } })));
      await act(() => vi.advanceTimersByTimeAsync(500));
      act(() => seed());
      await act(() => vi.advanceTimersByTimeAsync(150));
      expect(screen.getByTestId("connection-c1").getAttribute("data-ringed")).toBe("true");
      await act(() => vi.advanceTimersByTimeAsync(1500));
      expect(screen.getByTestId("connection-c1").getAttribute("data-ringed")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
