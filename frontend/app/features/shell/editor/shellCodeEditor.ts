// The Shell tab's code editor on CodeMirror, kept apart from React so its commands are testable on a bare state.
import { autocompletion, completionKeymap, acceptCompletion } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { bracketMatching, defaultHighlightStyle, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { linter, lintGutter, type Diagnostic } from "@codemirror/lint";
import { Compartment, EditorSelection, EditorState, Prec, type TransactionSpec } from "@codemirror/state";
import { CODE_EDITOR_THEMES, codeEditorHandle, selectionText, statementToRun, type CodeEditorHandle, type CodeEditorTheme } from "../../../shared/codeEditor/codeEditorKit.ts";
import { EditorView, keymap, lineNumbers } from "@codemirror/view";
import { MongoQueryValidator } from "../../../shared/codeEditor/queryValidator.ts";
import type { FieldSyntaxError } from "../../../shared/codeEditor/queryValidator.ts";
import { shellCompletionSource } from "./shellCompletions.ts";
import { mongodbShell } from "./shellLanguage.ts";

export const VALIDATION_OWNER = "shell-validation";
export const SHELL_VALIDATION_DELAY_MS = 600;
export type ShellEditorTheme = CodeEditorTheme;

/** One text change that toggles "//" line comments over every selected line. */
export function toggleLineComments(state: EditorState): TransactionSpec | null {
  const lines = new Set<number>();
  for (const range of state.selection.ranges) {
    const last = state.doc.lineAt(range.to).number;
    for (let n = state.doc.lineAt(range.from).number; n <= last; n += 1) lines.add(n);
  }
  const changes = [...lines].map((n) => {
    const line = state.doc.line(n);
    const match = /^(\s*)\/\/ ?/.exec(line.text);
    if (match) return { from: line.from, to: line.from + match[0].length, insert: "" };
    return { from: line.from, insert: "// " };
  });
  return changes.length ? { changes, userEvent: "input.comment" } : null;
}

export function shellDiagnostics(text: string): { error: FieldSyntaxError | null; diagnostics: Diagnostic[] } {
  const result = MongoQueryValidator.validateShellSyntax(text);
  const error = result.error ?? null;
  if (!error) return { error: null, diagnostics: [] };
  const lineCount = text.split("\n").length;
  const lineStart = (n: number) => text.split("\n").slice(0, Math.min(n, lineCount) - 1).reduce((sum, line) => sum + line.length + 1, 0);
  const startLineText = text.split("\n")[error.startLine - 1] ?? "";
  const from = lineStart(error.startLine) + Math.min(error.startColumn - 1, startLineText.length);
  const endLineText = text.split("\n")[(error.endLine ?? error.startLine) - 1] ?? "";
  const endColumn = error.endColumn ?? endLineText.length + 1;
  const to = Math.max(from, lineStart(error.endLine ?? error.startLine) + Math.min(endColumn - 1, endLineText.length));
  return { error, diagnostics: [{ from, to, severity: "error", message: error.message, source: VALIDATION_OWNER }] };
}

export interface ShellEditorHandlers {
  onChange: (text: string) => void;
  onSelectionChange: (selected: string) => void;
  onValidation: (error: FieldSyntaxError | null) => void;
  onExecute: (text: string) => void;
  onExecuteSelected: (selected: string) => void;
  onFormat: () => void;
  collection: () => string;
}

export interface ShellEditor extends CodeEditorHandle {
  /** Replaces the whole text as one undoable edit. */
  replaceAll: (text: string) => void;
}


export function createShellEditor(parent: HTMLElement, doc: string, theme: ShellEditorTheme, handlers: ShellEditorHandlers): ShellEditor {
  const themeSlot = new Compartment();
  const run = (view: EditorView) => {
    const selected = selectionText(view.state);
    handlers.onExecute(statementToRun(selected, view.state.doc.toString()));
    return true;
  };
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        lineNumbers(),
        history(),
        bracketMatching(),
        indentOnInput(),
        EditorView.lineWrapping,
        mongodbShell,
        syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
        autocompletion({ override: [shellCompletionSource(handlers.collection)], activateOnTyping: true, selectOnOpen: true }),
        linter(
          (v) => {
            const { error, diagnostics } = shellDiagnostics(v.state.doc.toString());
            handlers.onValidation(error);
            return diagnostics;
          },
          { delay: SHELL_VALIDATION_DELAY_MS },
        ),
        lintGutter(),
        Prec.high(
          keymap.of([
            { key: "Mod-Enter", run },
            { key: "Mod-Shift-Enter", run: (v) => (handlers.onExecuteSelected(selectionText(v.state)), true) },
            { key: "Alt-Shift-f", run: () => (handlers.onFormat(), true) },
            { key: "Enter", run: acceptCompletion },
            {
              key: "Mod-/",
              run: (v) => {
                const spec = toggleLineComments(v.state);
                if (spec) v.dispatch(spec);
                return true;
              },
            },
          ]),
        ),
        keymap.of([...completionKeymap, ...defaultKeymap, ...historyKeymap, indentWithTab]),
        themeSlot.of(CODE_EDITOR_THEMES[theme]),
        EditorView.contentAttributes.of({ "aria-label": "Shell script editor", "data-testid": "shell-editor" }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) handlers.onChange(update.state.doc.toString());
          if (update.selectionSet || update.docChanged) handlers.onSelectionChange(selectionText(update.state));
        }),
      ],
    }),
  });
  return {
    ...codeEditorHandle(view, themeSlot),
    replaceAll: (text) =>
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, selection: EditorSelection.cursor(0), userEvent: "input.format" }),
  };
}
