// The multi-line stage body editor: shell-syntax highlighting, line numbers, folding,
// "$" completion of query operators and Mod-/ line comments.
import { autocompletion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { javascript } from "@codemirror/lang-javascript";
import { bracketMatching, defaultHighlightStyle, foldGutter, foldKeymap, syntaxHighlighting } from "@codemirror/language";
import { Compartment, EditorState, Prec, type ChangeSpec, type StateCommand } from "@codemirror/state";
import { EditorView, keymap, lineNumbers } from "@codemirror/view";
import { operatorCompletions } from "../../../shared/codeEditor/queryOperators.ts";
import { EDITOR_EXECUTE_EVENT, themeExtension, type EditorThemeName } from "../../../shared/codeEditor/oneLineEditor.ts";
import { foldMarker } from "../../../shared/codeEditor/codeEditorKit.ts";

export function operatorCompletionSource(context: CompletionContext): CompletionResult | null {
  const word = context.matchBefore(/\$\w*/);
  if (!word) return null;
  const options = operatorCompletions(word.text).map((entry) => ({ label: entry.label, detail: entry.detail, type: "operator" }));
  return options.length > 0 ? { from: word.from, options, filter: false } : null;
}

// Every line the selection touches: a commented line loses the two characters of "//" where
// its text starts, any other line gets "// " at its start. The selection is mapped, not reset.
export const toggleStageComments: StateCommand = ({ state, dispatch }) => {
  const lines = new Set<number>();
  for (const range of state.selection.ranges) {
    const first = state.doc.lineAt(range.from).number;
    const last = state.doc.lineAt(range.to).number;
    for (let n = first; n <= last; n++) lines.add(n);
  }
  const changes: ChangeSpec[] = [];
  for (const n of [...lines].sort((a, b) => a - b)) {
    const line = state.doc.line(n);
    const indent = line.text.length - line.text.trimStart().length;
    if (line.text.trimStart().startsWith("//")) changes.push({ from: line.from + indent, to: line.from + indent + 2 });
    else changes.push({ from: line.from, insert: "// " });
  }
  dispatch(state.update({ changes, userEvent: "input" }));
  return true;
};

export interface StageEditorOptions {
  doc: string;
  ariaLabel: string;
  theme: EditorThemeName;
  onChange: (text: string) => void;
}

export interface StageCodeEditor {
  view: EditorView;
  setText(text: string): void;
  setTheme(name: EditorThemeName): void;
  focus(): void;
  destroy(): void;
}

export function createStageEditor(parent: HTMLElement, options: StageEditorOptions): StageCodeEditor {
  const theme = new Compartment();
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: options.doc,
      extensions: [
        Prec.highest(
          keymap.of([
            { key: "Mod-/", run: toggleStageComments },
            {
              key: "Mod-Enter",
              run: () => {
                document.dispatchEvent(new Event(EDITOR_EXECUTE_EVENT));
                return true;
              },
            },
          ]),
        ),
        lineNumbers(),
        foldGutter({ markerDOM: foldMarker }),
        history(),
        bracketMatching(),
        javascript(),
        syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
        autocompletion({ override: [operatorCompletionSource], activateOnTyping: true, icons: false }),
        keymap.of([...defaultKeymap, ...historyKeymap, ...foldKeymap, indentWithTab]),
        EditorView.contentAttributes.of({ "aria-label": options.ariaLabel, spellcheck: "false", autocapitalize: "off" }),
        theme.of(themeExtension(options.theme)),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) options.onChange(update.state.doc.toString());
        }),
      ],
    }),
  });
  return {
    view,
    setText: (text) => {
      if (text === view.state.doc.toString()) return;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
    },
    setTheme: (name) => view.dispatch({ effects: theme.reconfigure(themeExtension(name)) }),
    focus: () => view.focus(),
    destroy: () => view.destroy(),
  };
}
