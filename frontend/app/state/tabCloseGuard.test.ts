import { beforeEach, describe, expect, it } from "vitest";
import { useTabsStore, type NewTab } from "./tabsStore.ts";
import { planTabClose, requestTabClose, useTabCloseGuard } from "./tabCloseGuard.ts";

const tabs = () => useTabsStore.getState();
const guard = () => useTabCloseGuard.getState();
const report: NewTab = { type: "external-url", title: "Reports", connectionId: "", database: "", collection: "", skipConnection: true, url: "app://reports/" };
const collection: NewTab = { type: "collection", title: "users", connectionId: "c1", database: "shop", collection: "users" };
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("planTabClose", () => {
  const open = [{ id: "a" }, { id: "r1" }, { id: "r2" }];
  it.each([
    ["a clean tab closes at once", ["a"], {}, false, { closeNow: ["a"], ask: [] }],
    ["a report that reported clean closes at once", ["r1"], {}, false, { closeNow: ["r1"], ask: [] }],
    ["an unsaved report is asked about", ["r1"], { r1: true }, false, { closeNow: [], ask: ["r1"] }],
    ["several: clean ones at once, each unsaved one asked", ["a", "r1", "r2"], { r2: true, r1: true }, false, { closeNow: ["a"], ask: ["r1", "r2"] }],
    ["a tab no longer open is left out", ["gone", "r1"], { gone: true }, false, { closeNow: ["r1"], ask: [] }],
    ["the same tab twice counts once", ["r1", "r1"], { r1: true }, false, { closeNow: [], ask: ["r1"] }],
    ["nothing while a question is open", ["a", "r1"], { r1: true }, true, { closeNow: [], ask: [] }],
  ] as const)("%s", (_name, ids, unsaved, busy, plan) => {
    expect(planTabClose(ids, open, unsaved, busy)).toEqual(plan);
  });
});

describe("requestTabClose", () => {
  beforeEach(() => {
    useTabsStore.setState({ tabs: [], activeTabId: null });
    useTabCloseGuard.setState({ unsaved: {}, asking: null, busy: false });
  });

  it("keeps an unsaved report on \"Keep editing\" and closes it on \"Discard changes\"", async () => {
    const reportId = tabs().addTab(report);
    const usersId = tabs().addTab(collection);
    guard().setUnsaved(reportId, true);

    const first = requestTabClose([reportId]);
    await settle();
    expect(guard().asking).toBe(reportId);
    expect(tabs().activeTabId).toBe(reportId); // the report in question is shown
    expect(await requestTabClose([usersId])).toBe(false); // one question at a time
    guard().answer(false);
    await first;
    expect(tabs().tabs.map((t) => t.id)).toEqual([reportId, usersId]);
    expect(guard().unsaved).toEqual({ [reportId]: true });

    tabs().setActiveTab(usersId);
    const second = requestTabClose([reportId]);
    await settle();
    guard().answer(true);
    await second;
    expect(tabs().tabs.map((t) => t.id)).toEqual([usersId]);
    expect(tabs().activeTabId).toBe(usersId); // back where the user was
    expect(guard().unsaved).toEqual({});
  });

  it("closes clean tabs at once and asks about each unsaved report in turn", async () => {
    const ids = [tabs().addTab(report), tabs().addTab(collection), tabs().addTab(report)];
    guard().setUnsaved(ids[0]!, true);
    guard().setUnsaved(ids[2]!, true);
    const done = requestTabClose(ids);
    await settle();
    expect(tabs().tabs.map((t) => t.id)).toEqual([ids[0], ids[2]]);
    expect(guard().asking).toBe(ids[0]);
    guard().answer(true);
    await settle();
    expect(guard().asking).toBe(ids[2]);
    guard().answer(false);
    await done;
    expect(tabs().tabs.map((t) => t.id)).toEqual([ids[2]]);
    expect(guard().busy).toBe(false);
  });

  it("forgets the mark of a tab closed by another path", () => {
    const reportId = tabs().addTab(report);
    guard().setUnsaved(reportId, true);
    tabs().closeAllConnections();
    expect(guard().unsaved).toEqual({});
  });
});
