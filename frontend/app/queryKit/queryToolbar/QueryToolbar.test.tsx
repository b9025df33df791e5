// @vitest-environment happy-dom
// The toolbar's narrow layout: saving, loading and exporting move into "More".
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useDialogStore } from "../../state/dialogStore.ts";
import { QueryToolbar } from "./QueryToolbar.tsx";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";

const setWidth = (width: number) => (window as unknown as { happyDOM: { setInnerWidth(w: number): void } }).happyDOM.setInnerWidth(width);

function renderToolbar(hasResults: boolean) {
  render(<QueryToolbar queryType="query" queryData={() => ({ query: { filter: "{}" } }) as never} onLoadQuery={() => {}} collection="orders" database="shop" hasResults={hasResults} />);
}

const openMore = () => {
  const trigger = screen.getByRole("button", { name: T.more });
  fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: "mouse" });
  return screen.getAllByRole("menuitem").map((item) => item.textContent);
};

afterEach(() => {
  cleanup();
  setWidth(1024);
  useDialogStore.getState().closeExportScopeDialog();
});

describe("QueryToolbar layouts", () => {
  it.each([
    { width: 1024, buttons: [T.saveQuery, T.loadQuery, T.export] as string[], menu: [T.loadFile, T.saveFile, T.resetQuery, T.queryHistory] },
    { width: 700, buttons: [] as string[], menu: [T.saveQuery, T.loadQuery, T.exportData, T.loadFile, T.saveFile, T.resetQuery, T.queryHistory] },
  ])("at $width px the row shows $buttons and More holds $menu", ({ width, buttons, menu }) => {
    setWidth(width);
    renderToolbar(true);
    for (const name of [T.saveQuery, T.loadQuery, T.export]) {
      expect(screen.queryByRole("button", { name }) !== null).toBe(buttons.includes(name));
    }
    expect(openMore()).toEqual(menu);
  });

  it("follows the window across the breakpoint", async () => {
    renderToolbar(true);
    expect(screen.queryByRole("button", { name: T.export })).not.toBeNull();
    act(() => setWidth(700));
    await waitFor(() => expect(screen.queryByRole("button", { name: T.export })).toBeNull());
  });

  it("opens the export scope dialog from More on a narrow window, results or not", () => {
    setWidth(700);
    renderToolbar(false);
    openMore();
    fireEvent.click(screen.getByRole("menuitem", { name: T.exportData }));
    expect(useDialogStore.getState().isExportScopeDialogOpen).toBe(true);
  });
});
