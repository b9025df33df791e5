import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBackendPage, startStandin, type Standin } from "../../testKit/localBackendStandin.ts";
import { registerTabCleanup, useTabsStore, type NewTab, type WorkTab } from "./tabsStore.ts";

const tabs = () => useTabsStore.getState();
const tab = (change: Partial<NewTab> = {}): NewTab => ({ type: "collection", title: "users", connectionId: "c1", database: "shop", collection: "users", ...change });

describe("useTabsStore", () => {
  beforeEach(() => useTabsStore.setState({ tabs: [], activeTabId: null }));

  it("gives a new tab a 21-character URL-safe id and its type's icon, and activates it", () => {
    const id = tabs().addTab(tab({ type: "schema-analyzer" }));
    expect(id).toMatch(/^[A-Za-z0-9_-]{21}$/);
    expect(tabs().tabs[0]).toMatchObject({ id, icon: "/nav-icons/schema.svg" });
    expect(tabs().activeTabId).toBe(id);
    const own = tabs().addTab(tab({ icon: "/mine.svg" }));
    expect(tabs().tabs.find((t) => t.id === own)?.icon).toBe("/mine.svg");
  });

  it.each([
    ["the active last tab: the new last one becomes active", 2, 2, 1],
    ["a tab while another is active: the active one stays", 0, 2, 2],
    ["the active middle tab: the last remaining becomes active", 1, 1, 2],
  ])("closing %s", (_name, closed, activeBefore, activeAfter) => {
    const ids = [tabs().addTab(tab()), tabs().addTab(tab({ type: "aggregation" })), tabs().addTab(tab({ type: "shell" }))];
    tabs().setActiveTab(ids[activeBefore]!);
    tabs().removeTab(ids[closed]!);
    expect(tabs().tabs.map((t) => t.id)).toEqual(ids.filter((_, i) => i !== closed));
    expect(tabs().activeTabId).toBe(ids[activeAfter]);
  });

  it("closing the only tab leaves none active", () => {
    tabs().removeTab(tabs().addTab(tab()));
    expect([tabs().tabs, tabs().activeTabId]).toEqual([[], null]);
  });

  it("reorders within bounds only", () => {
    const ids = ["a", "b", "c"].map((title) => tabs().addTab(tab({ title })));
    tabs().reorderTabs(0, 2);
    expect(tabs().tabs.map((t) => t.id)).toEqual([ids[1], ids[2], ids[0]]);
    tabs().reorderTabs(0, 7);
    expect(tabs().tabs.map((t) => t.id)).toEqual([ids[1], ids[2], ids[0]]);
  });

  it("removes the tabs of a collection or a connection, running each one's clean-up with the tabs that remain", () => {
    const seen: [string, number][] = [];
    const stop = registerTabCleanup("collection", (closed: WorkTab, others) => void seen.push([closed.title, others.length]));
    const failing = registerTabCleanup("collection", () => {
      throw new Error("clean-up failed");
    });
    tabs().addTab(tab({ title: "a" }));
    tabs().addTab(tab({ title: "b", collection: "orders" }));
    tabs().addTab(tab({ title: "c", connectionId: "c2" }));
    tabs().removeTabsByCollection("c1", "shop", "users");
    expect(tabs().tabs.map((t) => t.title)).toEqual(["b", "c"]);
    tabs().removeTabsByConnectionId("c1");
    expect(tabs().tabs.map((t) => t.title)).toEqual(["c"]);
    expect(seen).toEqual([["a", 2], ["b", 1]]);
    stop();
    failing();
  });

  it("a tab without a connection skips the per-type clean-up", () => {
    const cleanup = vi.fn();
    const stop = registerTabCleanup("import", cleanup);
    tabs().removeTab(tabs().addTab(tab({ type: "import", connectionId: "" })));
    expect(cleanup).not.toHaveBeenCalled();
    stop();
  });
});

describe("useTabsStore shell sessions", () => {
  let standin: Standin;
  beforeEach(async () => {
    standin = await startStandin();
    installBackendPage(standin, "u-tabs");
    useTabsStore.setState({ tabs: [], activeTabId: null });
  });
  afterEach(async () => {
    await standin.stop();
  });

  it("closing a shell tab and the unload both end the shell sessions on the backend, the unload with keepalive", async () => {
    const shell = tabs().addTab(tab({ type: "shell", title: "shell: Local / shop" }));
    tabs().addTab(tab({ type: "realtime-shell", title: "live" }));
    tabs().addTab(tab({ type: "shell", connectionId: "", title: "no connection" }));
    await tabs().disconnectAllShellConnections({ keepalive: true });
    tabs().removeTab(shell);
    await vi.waitFor(async () => {
      const deletes = (await standin.requests()).filter((r) => r.method === "DELETE");
      expect(deletes.map((r) => r.url)).toEqual([
        expect.stringMatching(/^\/api\/v1\/shell\/c1\/connect\?tab_id=[\w-]{21}$/),
        expect.stringMatching(/^\/api\/v1\/shell\/c1\/connect\?tab_id=[\w-]{21}$/),
        `/api/v1/shell/c1/connect?tab_id=${shell}`,
      ]);
    });
  });
});
