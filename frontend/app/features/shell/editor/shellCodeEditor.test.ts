import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { shellDiagnostics, toggleLineComments, VALIDATION_OWNER } from "./shellCodeEditor.ts";
import { shellCaption } from "./IntelliShellEditor.tsx";

describe("Mod-/ line comments", () => {
  it.each([
    ["a plain line gets // in front", "db.a.find()", [0, 0], "// db.a.find()"],
    ["a commented line loses blanks, // and one blank", "   //  x", [0, 0], " x"],
    ["every selected line, each by its own rule", "a\n// b\nc", [0, 8], "// a\nb\n// c"],
  ])("%s", (_name, doc, [from, to], expected) => {
    const state = EditorState.create({ doc, selection: EditorSelection.range(from!, to!) });
    const spec = toggleLineComments(state);
    expect(state.update(spec!).state.doc.toString()).toBe(expected);
  });
});

describe("shell-validation markers", () => {
  it("marks the validator's error under its owner and clears when the script is fine", () => {
    const text = "db.a.find({})\ndb.b.find({ x: })";
    const { error, diagnostics } = shellDiagnostics(text);
    expect(error?.startLine).toBe(2);
    expect(diagnostics).toHaveLength(1);
    expect(diagnostics[0]).toMatchObject({ severity: "error", source: VALIDATION_OWNER });
    expect(diagnostics[0]!.from).toBeGreaterThanOrEqual(text.indexOf("\n") + 1);
    expect(diagnostics[0]!.to).toBeLessThanOrEqual(text.length);
    expect(shellDiagnostics("show dbs")).toEqual({ error: null, diagnostics: [] });
  });
});

describe("paging caption", () => {
  it.each([
    [0, 1, 50, undefined, false, "No Documents"],
    [0, 1, 50, 0, false, "No Documents · Total: 0"],
    [50, 2, 50, 120, false, "Showing 51 to 100 of 120"],
    [50, 2, 50, 120, true, "Showing 51 to 100"],
    [3, 1, 50, undefined, false, "Showing 1 to 3"],
  ])("%i rows on page %i", (rows, page, size, total, truncated, expected) => {
    expect(shellCaption(rows, page, size, total, truncated)).toBe(expected);
  });
});
