// @vitest-environment happy-dom
import { CompletionContext, currentCompletions, startCompletion } from "@codemirror/autocomplete";
import { EditorSelection, EditorState } from "@codemirror/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { QUERY_OPERATOR_COMPLETIONS } from "./queryOperators.ts";
import { createOneLineEditor, EDITOR_EXECUTE_EVENT, LARGE_TEXT_LIMIT, oneLine, queryCompletionSource, type CompletionKind } from "./oneLineEditor.ts";

const FIELDS = ["name", "address.city", "surname", "n", "Nickname"];

function complete(kind: CompletionKind, text: string, cursor = text.length) {
  const state = EditorState.create({ doc: text, selection: EditorSelection.cursor(cursor) });
  const result = queryCompletionSource({ kind, fields: () => FIELDS })(new CompletionContext(state, cursor, false));
  if (!result) return null;
  return { from: result.from, labels: result.options.map((o) => o.label), applied: result.options.map((o) => o.apply ?? o.label) };
}

describe("one-line rule", () => {
  it.each([
    ["typed line break", "ab", 1, "\n", "ab", 1],
    ["pasted lines", "{}", 1, 'a: 1,\r\nb:\n2', "{a: 1,b:2}", 9],
  ])("drops a %s and keeps the cursor after the insertion", (_what, doc, at, insert, text, cursor) => {
    const state = EditorState.create({ doc, selection: EditorSelection.cursor(at), extensions: oneLine });
    const next = state.update(state.replaceSelection(insert)).state;
    expect(next.doc.toString()).toBe(text);
    expect(next.doc.lines).toBe(1);
    expect(next.selection.main.head).toBe(cursor);
  });
});

describe("completion source", () => {
  it("offers every operator for a lone $ and those starting with the typed text otherwise", () => {
    expect(complete("query", "{a: {$")!.labels).toHaveLength(QUERY_OPERATOR_COMPLETIONS.length);
    const gt = complete("query", "{a: {$gt")!;
    expect(gt.labels).toEqual(["$gt", "$gte"]);
    expect(gt.from).toBe(5);
    expect(complete("query", "{a: {$zz")).toBeNull();
  });

  it.each([
    ["after a brace, quoted on insert, starting matches first", "query", "{nam", ["name", "surname", "Nickname"], ['"name"', '"surname"', '"Nickname"']],
    ["after a comma and a typed quote, inserted bare", "query", '{a: 1, "ci', ["address.city"], ["address.city"]],
    ["case-insensitive containment", "sort", "{NICK", ["Nickname"], ['"Nickname"']],
  ])("field names %s", (_what, kind, text, labels, applied) => {
    const result = complete(kind as CompletionKind, text)!;
    expect(result.labels).toEqual(labels);
    expect(result.applied).toEqual(applied);
  });

  it("in a projection also before : 0 or : 1, and nowhere else in a value", () => {
    expect(complete("projection", "{a: 1, sur: 1}", 10)!.labels).toEqual(["surname"]);
    expect(complete("query", "{a: sur", 7)).toBeNull();
    expect(complete("projection", "{a: sur", 7)).toBeNull();
  });

  it("caps field names at 50", () => {
    const many = Array.from({ length: 80 }, (_, i) => `f${i}`);
    const state = EditorState.create({ doc: "{f" });
    const result = queryCompletionSource({ kind: "query", fields: () => many })(new CompletionContext(state, 2, false))!;
    expect(result.options).toHaveLength(50);
  });
});

describe("the editor", () => {
  const hosts: HTMLElement[] = [];
  const make = (doc = "", onChange: (text: string) => void = () => {}) => {
    const host = document.createElement("div");
    document.body.append(host);
    hosts.push(host);
    return createOneLineEditor(host, { doc, kind: "query", placeholderText: '{"field": "value"}', ariaLabel: "Query", testId: "query-field-query", theme: "mongodb-light", fields: () => FIELDS, onChange });
  };
  afterEach(() => {
    for (const host of hosts.splice(0)) host.remove();
  });

  it("reports each change and names its theme, switching with the page", () => {
    const changes: string[] = [];
    const editor = make("", (text) => changes.push(text));
    editor.view.dispatch({ changes: { from: 0, insert: "{a: 1}" } });
    expect(changes).toEqual(["{a: 1}"]);
    expect(editor.view.dom.getAttribute("data-editor-theme")).toBe("mongodb-light");
    editor.setTheme("mongodb-dark");
    expect(editor.view.dom.getAttribute("data-editor-theme")).toBe("mongodb-dark");
    expect(editor.view.contentDOM.getAttribute("aria-label")).toBe("Query");
    editor.destroy();
  });

  it("sends editor-execute-query on Ctrl+Enter", () => {
    const editor = make("{}");
    const heard = vi.fn();
    document.addEventListener(EDITOR_EXECUTE_EVENT, heard);
    editor.view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true }));
    document.removeEventListener(EDITOR_EXECUTE_EVENT, heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(editor.view.state.doc.toString()).toBe("{}");
    editor.destroy();
  });

  it("switches suggestions and marks off above 10000 characters and on again below", async () => {
    const editor = make("{");
    const big = "{a: " + "1".repeat(LARGE_TEXT_LIMIT) + "}";
    editor.markError({ startColumn: 1, endColumn: 3 });
    expect(editor.view.dom.querySelector(".cm-query-error")).not.toBeNull();
    editor.setText(big);
    await Promise.resolve();
    editor.view.dispatch({ selection: { anchor: 4 } });
    expect(startCompletion(editor.view)).toBe(false);
    expect(editor.view.dom.querySelector(".cm-query-error")).toBeNull();
    editor.setText("{n");
    await Promise.resolve();
    expect(editor.view.dom.querySelector(".cm-query-error")).not.toBeNull();
    editor.view.dispatch({ selection: { anchor: 2 } });
    expect(startCompletion(editor.view)).toBe(true);
    await vi.waitFor(() => expect(currentCompletions(editor.view.state).map((c) => c.label)).toContain("name"));
    editor.destroy();
  });
});
