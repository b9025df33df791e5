// The SQL tab's code editor on CodeMirror, kept apart from React.
import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { bracketMatching, defaultHighlightStyle, foldGutter, syntaxHighlighting } from "@codemirror/language";
import { Compartment, EditorState, Prec } from "@codemirror/state";
import { CODE_EDITOR_THEMES, codeEditorHandle, foldMarker, selectionText, statementToRun, typedIn, type CodeEditorHandle, type CodeEditorTheme } from "../../../shared/codeEditor/codeEditorKit.ts";
import { EditorView, keymap, lineNumbers } from "@codemirror/view";
import { sqlCompletionSource, type LoadedSchemas } from "./sqlCompletions.ts";
import { sqlLanguage } from "./sqlLanguage.ts";

export type SqlEditorTheme = CodeEditorTheme;

export interface SqlEditorHandlers {
  /** The text after each change typed or pasted in (not after `setText`). */
  onChange: (text: string) => void;
  onSelectionChange: (selected: string) => void;
  /** Ctrl/Cmd+Enter: the non-blank selection, else the whole text. */
  onExecute: (text: string) => void;
  schemas: () => LoadedSchemas;
}

export type SqlEditor = CodeEditorHandle;

export function createSqlEditor(parent: HTMLElement, doc: string, theme: SqlEditorTheme, handlers: SqlEditorHandlers): SqlEditor {
  const themeSlot = new Compartment();
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        lineNumbers(),
        history(),
        bracketMatching(),
        closeBrackets(),
        EditorView.lineWrapping,
        sqlLanguage,
        syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
        autocompletion({ override: [sqlCompletionSource(handlers.schemas)], activateOnTyping: true }),
        Prec.high(keymap.of([{ key: "Mod-Enter", run: (v) => (handlers.onExecute(statementToRun(selectionText(v.state), v.state.doc.toString())), true) }])),
        keymap.of([...closeBracketsKeymap, ...completionKeymap, ...defaultKeymap, ...historyKeymap, indentWithTab]),
        themeSlot.of(CODE_EDITOR_THEMES[theme]),
        EditorView.contentAttributes.of({ "aria-label": "SQL editor", "data-testid": "sql-editor" }),
        EditorView.updateListener.of((update) => {
          if (typedIn(update)) handlers.onChange(update.state.doc.toString());
          if (update.selectionSet || update.docChanged) handlers.onSelectionChange(selectionText(update.state));
        }),
      ],
    }),
  });
  return codeEditorHandle(view, themeSlot);
}

/** A read-only code view for the translation dialog. */
export function createReadOnlyView(parent: HTMLElement, doc: string, language: "sql" | "shell"): EditorView {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [lineNumbers(), foldGutter({ markerDOM: foldMarker }), EditorView.lineWrapping, EditorState.readOnly.of(true), EditorView.editable.of(false), ...(language === "sql" ? [sqlLanguage] : []), syntaxHighlighting(defaultHighlightStyle, { fallback: true })],
    }),
  });
}
