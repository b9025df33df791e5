// @vitest-environment happy-dom
// An editor owns its text while keys come: the view hears of it once typing pauses or when an
// action reads it, and a text from outside replaces it only when it is a real change.
import { act, cleanup, render } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryEditor } from "./QueryEditor.tsx";
import { afterTyping, handOnTypedText, KEYS_SETTLE_MS, TYPING_PAUSE_MS, typingPause } from "./typingPause.ts";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("typingPause", () => {
  it("hands on the last value once no newer one came for the pause; flush hands it on now, cancel drops it", () => {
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

  it("hands on every held value when an action asks, and only those", () => {
    const [first, second, idle] = [vi.fn(), vi.fn(), vi.fn()];
    typingPause<string>(first).push("a");
    typingPause<string>(second).push("b");
    typingPause<string>(idle);
    handOnTypedText();
    expect([first.mock.calls, second.mock.calls, idle.mock.calls]).toEqual([[["a"]], [["b"]], []]);
    handOnTypedText();
    vi.advanceTimersByTime(TYPING_PAUSE_MS);
    expect(first).toHaveBeenCalledTimes(1);
  });

  it("runs a clicked action once keys have paused", () => {
    const action = vi.fn();
    afterTyping(action);
    expect(action).toHaveBeenCalledTimes(1);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "x" }));
    afterTyping(action);
    vi.advanceTimersByTime(KEYS_SETTLE_MS / 2);
    document.dispatchEvent(new KeyboardEvent("keyup", { key: "x" }));
    vi.advanceTimersByTime(KEYS_SETTLE_MS - 1);
    expect(action).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(action).toHaveBeenCalledTimes(2);
  });
});

describe("QueryEditor", () => {
  function mounted(value = "{}") {
    const onChange = vi.fn();
    const props = { kind: "query" as const, onChange, placeholder: "", ariaLabel: "Query", testId: "q", fields: [], error: null };
    const view = render(<QueryEditor {...props} value={value} />);
    const editor = EditorView.findFromDOM(view.container.querySelector(".cm-editor") as HTMLElement)!;
    const type = (text: string) => {
      for (const char of text) editor.dispatch(editor.state.update({ changes: { from: editor.state.doc.length - 1, insert: char }, userEvent: "input.type" }));
    };
    const setValue = (next: string) => view.rerender(<QueryEditor {...props} value={next} />);
    const shown = () => editor.state.doc.toString();
    return { onChange, editor, type, view, setValue, shown };
  }

  it("tells the view nothing while keys come, then the whole text once", () => {
    const { onChange, type } = mounted();
    type("age: 30");
    expect(onChange).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(onChange.mock.calls).toEqual([["{age: 30}"]]);
  });

  it.each([
    ["an action asking for the typed text", () => handOnTypedText()],
    ["leaving the field", ({ view }: ReturnType<typeof mounted>) => (view.container.firstElementChild as HTMLElement).dispatchEvent(new FocusEvent("focusout", { bubbles: true }))],
    ["closing the view", ({ view }: ReturnType<typeof mounted>) => view.unmount()],
  ])("%s hands on the text just typed at once, and only once", (_name, leave) => {
    const ctx = mounted();
    ctx.type("n: 1");
    act(() => leave(ctx));
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(ctx.onChange.mock.calls).toEqual([["{n: 1}"]]);
  });

  it("takes a text from outside in place of typing not yet handed on, and never hands the typing on later", () => {
    const { onChange, type, setValue, shown } = mounted();
    type("stale: 1");
    setValue('{"loaded": true}');
    expect(shown()).toBe('{"loaded": true}');
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS * 2));
    expect(onChange).not.toHaveBeenCalled();
  });

  it("keeps its typing when the view echoes back what it handed on, and hands nothing back for a text set from outside", () => {
    const { onChange, type, setValue, shown } = mounted();
    type("a: 1");
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    type(", b: 2");
    // the store answers with the text handed on while newer keys are held
    setValue("{a: 1}");
    expect(shown()).toBe("{a: 1, b: 2}");
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(onChange.mock.calls).toEqual([["{a: 1}"], ["{a: 1, b: 2}"]]);
    setValue("{a: 1, b: 2}");
    setValue("{c: 3}");
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(shown()).toBe("{c: 3}");
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it("takes a load that brings back the view's value right after typed text was handed on, with no render between", () => {
    const { onChange, type, setValue, shown } = mounted("{n: -1}");
    type("x: 1");
    // the load hands the typing on first, then the store takes the loaded text: React renders once
    act(() => handOnTypedText());
    setValue("{n: -1}");
    expect(onChange.mock.calls).toEqual([["{n: -1x: 1}"]]);
    expect(shown()).toBe("{n: -1}");
  });

  it("shows a text from outside that brings back one it handed on before", () => {
    const { onChange, type, setValue, shown } = mounted();
    type("a: 1");
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    setValue("{a: 1}");
    setValue("{}");
    expect(shown()).toBe("{}");
    type("b: 2");
    act(() => handOnTypedText());
    expect(onChange.mock.calls.at(-1)).toEqual(["{b: 2}"]);
    // a reset to the text it held before is a change from outside
    setValue("{b: 2}");
    setValue("{}");
    expect(shown()).toBe("{}");
  });
});
