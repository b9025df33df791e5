// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { DS_PANEL_STORAGE_KEY, useDsPanelStore } from "./dsPanelStore.ts";

describe("data-source panel state", () => {
  beforeEach(() => localStorage.clear());

  it("keeps the collapsed flag under its key, version 1", () => {
    useDsPanelStore.getState().setCollapsed(true);
    expect(JSON.parse(localStorage.getItem(DS_PANEL_STORAGE_KEY)!)).toEqual({ state: { collapsed: true }, version: 1 });
  });

  it.each([
    ["a stored collapsed panel", { state: { collapsed: true }, version: 1 }, false, true],
    ["a stored expanded panel", { state: { collapsed: false }, version: 1 }, true, false],
    ["another version", { state: { collapsed: true }, version: 0 }, true, false],
    ["a value that is not a flag", { state: { collapsed: "yes" }, version: 1 }, true, false],
    // At start-up the panel is expanded; a damaged entry must not stop the page.
    ["text that is not JSON", "{not json", false, false],
  ])("reads %s", async (_name, stored, before, collapsed) => {
    useDsPanelStore.setState({ collapsed: before });
    localStorage.setItem(DS_PANEL_STORAGE_KEY, typeof stored === "string" ? stored : JSON.stringify(stored));
    await useDsPanelStore.persist.rehydrate();
    expect(useDsPanelStore.getState().collapsed).toBe(collapsed);
  });
});
