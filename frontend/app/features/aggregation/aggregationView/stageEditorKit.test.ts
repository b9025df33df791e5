import { CompletionContext } from "@codemirror/autocomplete";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { operatorCompletionSource, toggleStageComments } from "./stageEditorKit.ts";

function toggle(doc: string, anchor: number, head = anchor) {
  let state = EditorState.create({ doc, selection: EditorSelection.single(anchor, head) });
  toggleStageComments({ state, dispatch: (tr) => (state = tr.state) });
  return state;
}

describe("Mod-/ in the stage editor", () => {
  const doc = ['{', '  // "a": 1,', '  "b": 2', "}"].join("\n");

  it("comments and uncomments each touched line on its own and keeps the selection over the same text", () => {
    const from = doc.indexOf("  //");
    const to = doc.indexOf('"b"') + 3;
    const state = toggle(doc, from, to);
    expect(state.doc.toString()).toBe(['{', '   "a": 1,', '//   "b": 2', "}"].join("\n"));
    const range = state.selection.main;
    expect(state.doc.sliceString(range.from, range.to)).toBe('   "a": 1,\n//   "b"');
  });

  it.each([
    ["a plain line", "x: 1", "// x: 1"],
    ["a commented line", "// x: 1", " x: 1"],
    ["an indented comment", "    //x", "    x"],
  ])("toggles %s", (_name, line, expected) => {
    expect(toggle(line, 0).doc.toString()).toBe(expected);
  });
});

describe("$ completion in the stage editor", () => {
  const complete = (doc: string) => operatorCompletionSource(new CompletionContext(EditorState.create({ doc }), doc.length, false));

  it("offers query operators in place of the typed word", () => {
    const result = complete('{ "age": { $gt');
    expect(result?.from).toBe('{ "age": { '.length);
    expect(result?.options.map((o) => o.label)).toEqual(["$gt", "$gte"]);
    expect(result?.options[0]!.type).toBe("operator");
  });

  it("offers nothing without a $ word", () => {
    expect(complete('{ "age": 1')).toBeNull();
  });
});
