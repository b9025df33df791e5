// What the shell and SQL code editors share: their two themes and the handle a view gets.
import { Annotation, Compartment, type EditorState, type Extension } from "@codemirror/state";
import { EditorView, type ViewUpdate } from "@codemirror/view";

export type CodeEditorTheme = "vs-dark" | "light";

const base = {
  "&": { height: "100%", fontSize: "14px" },
  ".cm-scroller": { fontFamily: "var(--tw-mono)", scrollbarWidth: "thin" },
};
export const CODE_EDITOR_THEMES: Record<CodeEditorTheme, Extension> = {
  "vs-dark": EditorView.theme({ ...base, "&": { ...base["&"], backgroundColor: "#1e1e1e", color: "#d4d4d4" }, ".cm-gutters": { backgroundColor: "#1e1e1e", color: "#858585" } }, { dark: true }),
  light: EditorView.theme({ ...base, "&": { ...base["&"], backgroundColor: "#ffffff", color: "#1f2937" } }, { dark: false }),
};

/** A fold gutter's marker drawn as a chevron of borders: the gutter's own glyphs (⌄, ›) are
 * not in the shipped fonts. Rotated down while the range is open. */
export function foldMarker(open: boolean): HTMLElement {
  const marker = document.createElement("span");
  marker.className = open ? "tw-fold-marker tw-fold-marker--open" : "tw-fold-marker";
  marker.setAttribute("aria-hidden", "true");
  return marker;
}

/** Marks a text set from outside: an editor shows it without reporting it as typed. */
export const setFromOutside = Annotation.define<true>();
/** Whether the update holds a change typed or pasted in, not one set from outside. */
export const typedIn = (update: ViewUpdate) => update.transactions.some((tr) => tr.docChanged && !tr.annotation(setFromOutside));

/** What a run sends: the non-blank selection, else the whole text. */
export const statementToRun = (selected: string, whole: string) => (selected.trim() ? selected : whole);

export const selectionText = (state: EditorState) => state.selection.ranges.map((range) => state.sliceDoc(range.from, range.to)).join("\n");

export interface CodeEditorHandle {
  view: EditorView;
  setText: (text: string) => void;
  setTheme: (theme: CodeEditorTheme) => void;
  selectedText: () => string;
  destroy: () => void;
}

export function codeEditorHandle(view: EditorView, themeSlot: Compartment): CodeEditorHandle {
  return {
    view,
    setText: (text) => {
      if (view.state.doc.toString() !== text) view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, annotations: setFromOutside.of(true) });
    },
    setTheme: (next) => view.dispatch({ effects: themeSlot.reconfigure(CODE_EDITOR_THEMES[next]) }),
    selectedText: () => selectionText(view.state),
    destroy: () => view.destroy(),
  };
}
