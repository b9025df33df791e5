// @vitest-environment happy-dom
// Typing into a query editor hands the text on once typing pauses, never per keystroke, and
// Execute, blur and closing never lose what was just typed.
import { act, cleanup, render } from "@testing-library/react";
import { EditorView, runScopeHandlers } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EDITOR_EXECUTE_EVENT } from "./oneLineEditor.ts";
import { QueryEditor } from "./QueryEditor.tsx";
import { TYPING_PAUSE_MS, typingPause } from "./typingPause.ts";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("typingPause", () => {
  it("hands on the last value once no newer one came for the pause, and flushes at once when asked", () => {
    const deliver = vi.fn();
    const pause = typingPause<string>(deliver);
    for (const text of ["{", "{a", "{a:"]) {
      pause.push(text);
      vi.advanceTimersByTime(TYPING_PAUSE_MS - 1);
    }
    expect(deliver).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(deliver.mock.calls).toEqual([["{a:"]]);
    pause.push("{a: 1");
    pause.flush();
    pause.flush();
    vi.advanceTimersByTime(TYPING_PAUSE_MS);
    expect(deliver.mock.calls).toEqual([["{a:"], ["{a: 1"]]);
    pause.push("dropped");
    pause.cancel();
    vi.advanceTimersByTime(TYPING_PAUSE_MS);
    expect(deliver).toHaveBeenCalledTimes(2);
  });
});

describe("QueryEditor while typing", () => {
  function typed() {
    const onChange = vi.fn();
    const view = render(<QueryEditor kind="query" value="{}" onChange={onChange} placeholder="" ariaLabel="Query" testId="q" fields={[]} error={null} />);
    const editor = EditorView.findFromDOM(view.container.querySelector(".cm-editor") as HTMLElement)!;
    const type = (text: string) => {
      for (const char of text) editor.dispatch(editor.state.update({ changes: { from: editor.state.doc.length - 1, insert: char }, userEvent: "input.type" }));
    };
    return { onChange, editor, type, view };
  }

  it("tells the view nothing while keys come, then the whole text once", () => {
    const { onChange, type } = typed();
    type("age: 30");
    expect(onChange).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(onChange.mock.calls).toEqual([["{age: 30}"]]);
  });

  it.each([
    ["Mod-Enter", ({ editor }: ReturnType<typeof typed>) => runScopeHandlers(editor, new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true }), "editor")],
    ["leaving the field", ({ view }: ReturnType<typeof typed>) => act(() => (view.container.firstElementChild as HTMLElement).dispatchEvent(new FocusEvent("focusout", { bubbles: true })))],
    ["closing the view", ({ view }: ReturnType<typeof typed>) => view.unmount()],
  ])("%s hands on the text just typed at once", (_name, act_) => {
    const ctx = typed();
    const seenAtExecute: unknown[] = [];
    const listener = () => seenAtExecute.push(ctx.onChange.mock.calls.at(-1)?.[0]);
    document.addEventListener(EDITOR_EXECUTE_EVENT, listener);
    ctx.type("n: 1");
    act_(ctx);
    document.removeEventListener(EDITOR_EXECUTE_EVENT, listener);
    expect(ctx.onChange.mock.calls).toEqual([["{n: 1}"]]);
    if (_name === "Mod-Enter") expect(seenAtExecute).toEqual(["{n: 1}"]);
  });
});
