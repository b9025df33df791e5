// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { advance } from "../../../../testKit/advance.ts";
import { useTabsStore, type NewTab } from "../../../state/tabsStore.ts";
import { TabContent } from "./TabContent.tsx";
import { registerTabView, type TabViewProps } from "../../../state/tabViews.ts";
import { TAB_TEXTS, WorkspaceTabs } from "./WorkspaceTabs.tsx";
import { useTabCloseGuard } from "../../../state/tabCloseGuard.ts";
import { REPORT_DISCARD_TEXTS } from "../../../shared/ui/discardTexts.ts";

const tabs = () => useTabsStore.getState();
const tab = (title: string, change: Partial<NewTab> = {}): NewTab => ({
  type: "collection",
  title,
  connectionId: "c1",
  database: "shop",
  collection: title,
  ...change,
});

// A view with its own state, to see that switching tabs keeps it.
function CounterView({ tab: own, visible }: TabViewProps) {
  const [count, setCount] = useState(0);
  return (
    <div>
      <button type="button" onClick={() => setCount(count + 1)}>{`count ${own.title}: ${count}`}</button>
      <span>{`${own.title} visible: ${visible}`}</span>
    </div>
  );
}
registerTabView("aggregation", async () => ({ default: CounterView }));

function Workspace() {
  return (
    <WorkspaceTabs home={<p>home</p>}>
      <TabContent />
    </WorkspaceTabs>
  );
}

const openMenu = (title: string) => fireEvent.contextMenu(screen.getByText(title));

describe("WorkspaceTabs and TabContent", () => {
  beforeEach(() => {
    useTabsStore.setState({ tabs: [], activeTabId: null });
    useTabCloseGuard.setState({ unsaved: {}, asking: null, busy: false });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("shows the home without tabs, and again after Ctrl+W closed the only one", async () => {
    render(<Workspace />);
    expect(screen.getByText("home")).toBeTruthy();
    act(() => void tabs().addTab(tab("users")));
    expect(screen.getByRole("tab", { name: /users/ })).toBeTruthy();
    const key = new KeyboardEvent("keydown", { key: "w", ctrlKey: true, cancelable: true, bubbles: true });
    act(() => void window.dispatchEvent(key));
    expect(key.defaultPrevented).toBe(true);
    expect(screen.getByText("home")).toBeTruthy();
  });

  it("shows the active tab's icon as its line variant, and closing by the button does not activate", () => {
    act(() => {
      tabs().addTab(tab("users"));
      tabs().updateTab(tabs().addTab(tab("orders")), { icon: "" });
    });
    render(<Workspace />);
    const icons = screen.getAllByRole("tab").map((t) => t.querySelector("img")?.getAttribute("src"));
    expect(icons).toEqual(["/nav-icons/collection.svg", "/code-line.svg"]);
    const [first] = screen.getAllByRole("button", { name: TAB_TEXTS.close });
    fireEvent.click(first!);
    expect(tabs().tabs.map((t) => t.title)).toEqual(["orders"]);
  });

  it("disables Close Tabs to the Left on the first tab and to the Right on the last", async () => {
    act(() => {
      tabs().addTab(tab("a"));
      tabs().addTab(tab("b"));
    });
    render(<Workspace />);
    openMenu("a");
    expect((await screen.findByRole("menuitem", { name: TAB_TEXTS.closeLeft })).getAttribute("aria-disabled")).toBe("true");
    expect(screen.getByRole("menuitem", { name: TAB_TEXTS.closeRight }).getAttribute("aria-disabled")).toBeNull();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    cleanup();
    render(<Workspace />);
    openMenu("b");
    expect((await screen.findByRole("menuitem", { name: TAB_TEXTS.closeRight })).getAttribute("aria-disabled")).toBe("true");
  });

  it("Duplicate Tab copies the fields, the shell text included, under a new id; Close All Other Tabs keeps and activates one", async () => {
    act(() => {
      tabs().addTab(tab("shell: Local / shop", { type: "shell", shellQuery: "db.users.find({})" }));
      tabs().addTab(tab("other"));
    });
    render(<Workspace />);
    openMenu("shell: Local / shop");
    fireEvent.click(await screen.findByRole("menuitem", { name: TAB_TEXTS.duplicate }));
    const [original, , copy] = tabs().tabs;
    expect(copy).toMatchObject({ type: "shell", shellQuery: "db.users.find({})", title: original!.title });
    expect(copy!.id).not.toBe(original!.id);
    openMenu("other");
    fireEvent.click(await screen.findByRole("menuitem", { name: TAB_TEXTS.closeOthers }));
    expect(tabs().tabs.map((t) => t.title)).toEqual(["other"]);
    expect(tabs().activeTabId).toBe(tabs().tabs[0]!.id);
  });

  it("keeps a view's state across switches, and its visible flag stays on for 30 s after leaving it", async () => {
    vi.useFakeTimers();
    let first = "";
    act(() => {
      first = tabs().addTab(tab("pipeline", { type: "aggregation" }));
    });
    render(<Workspace />);
    await advance(50);
    fireEvent.click(screen.getByRole("button", { name: "count pipeline: 0" }));
    act(() => void tabs().addTab(tab("legacy", { type: "mongodb-roles" })));
    await advance(50);
    expect(screen.getByTestId("empty-tab-view")).toBeTruthy();
    expect(screen.getByText("pipeline visible: true")).toBeTruthy();
    await advance(29_900);
    expect(screen.getByText("pipeline visible: true")).toBeTruthy();
    await advance(150);
    expect(screen.getByText("pipeline visible: false")).toBeTruthy();
    act(() => tabs().setActiveTab(first));
    expect(screen.getByRole("button", { name: "count pipeline: 1" })).toBeTruthy();
    act(() => tabs().setTabLoading(first, true));
    expect(within(screen.getByTestId(`tab-view-${first}`)).getByRole("status", { name: "Loading..." })).toBeTruthy();
  });

  it("asks before a report tab with unsaved changes closes, by its button, Ctrl+W or Close All Other Tabs", async () => {
    let reportId = "";
    act(() => {
      tabs().addTab(tab("users"));
      reportId = tabs().addTab(tab("Reports", { type: "external-url", connectionId: "", skipConnection: true }));
      useTabCloseGuard.getState().setUnsaved(reportId, true);
    });
    render(<Workspace />);
    const titles = () => tabs().tabs.map((t) => t.title);
    const reportTab = () => screen.getByRole("tab", { name: /Reports/ });

    fireEvent.click(within(reportTab()).getByRole("button", { name: TAB_TEXTS.close }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText(REPORT_DISCARD_TEXTS.title)).toBeTruthy();
    expect(within(dialog).getByText("Your changes to this report have not been saved. Leaving now will discard them.")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Keep editing" }));
    await act(async () => undefined);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(titles()).toEqual(["users", "Reports"]);

    openMenu("users");
    fireEvent.click(await screen.findByRole("menuitem", { name: TAB_TEXTS.closeOthers }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Keep editing" }));
    await act(async () => undefined);
    expect(titles()).toEqual(["users", "Reports"]);

    act(() => tabs().setActiveTab(reportId));
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "w", ctrlKey: true, cancelable: true, bubbles: true })));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Discard changes" }));
    await act(async () => undefined);
    expect(titles()).toEqual(["users"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes a report tab that reported no unsaved changes at once", () => {
    act(() => void tabs().addTab(tab("Reports", { type: "external-url", connectionId: "", skipConnection: true })));
    render(<Workspace />);
    fireEvent.click(screen.getByRole("button", { name: TAB_TEXTS.close }));
    expect(tabs().tabs).toEqual([]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
