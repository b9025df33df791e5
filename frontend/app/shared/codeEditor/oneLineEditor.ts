// The one-line query editor of the collection view, built on CodeMirror. Kept apart from
// React so the rules (one line, completion, the large-text switch) are testable on a bare
// EditorState.
import { autocompletion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { javascript } from "@codemirror/lang-javascript";
import { bracketMatching, defaultHighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { ChangeSet, Compartment, EditorState, Prec, StateEffect, StateField, Transaction, type ChangeSpec, type Extension } from "@codemirror/state";
import { Decoration, EditorView, keymap, placeholder, tooltips, type DecorationSet } from "@codemirror/view";
import { setFromOutside, typedIn } from "./codeEditorKit.ts";
import { fieldCompletions, operatorCompletions } from "./queryOperators.ts";
import { TYPING_PAUSE_MS } from "./typingPause.ts";

export const EDITOR_EXECUTE_EVENT = "editor-execute-query";
/** Above this many characters bracket matching, validation marks and suggestions are off. */
export const LARGE_TEXT_LIMIT = 10000;
/** A paste that makes the text large switches marks and suggestions back on by then at the latest. */
export const PASTE_IDLE_TIMEOUT_MS = 1000;

export type EditorThemeName = "mongodb-light" | "mongodb-dark";
export type CompletionKind = "query" | "projection" | "sort";

const base = {
  "&": { fontFamily: "var(--tw-mono)", fontSize: "13px", border: "1px solid var(--border)", borderRadius: "6px" },
  "&.cm-focused": { outline: "2px solid var(--accent)", outlineOffset: "-1px" },
  ".cm-content": { padding: "5px 0" },
  ".cm-line": { padding: "0 8px" },
  ".cm-scroller": { overflowX: "auto", overflowY: "hidden" },
  ".cm-query-error": { textDecoration: "underline wavy var(--danger)", textUnderlineOffset: "3px" },
  // An operator's description is read whole: a long one wraps instead of ending in an ellipsis.
  ".cm-tooltip.cm-tooltip-autocomplete > ul": { whiteSpace: "normal", maxHeight: "16em" },
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li": { textOverflow: "clip" },
};
export const EDITOR_THEMES: Record<EditorThemeName, Extension> = {
  "mongodb-light": EditorView.theme(
    { ...base, "&": { ...base["&"], backgroundColor: "#ffffff", color: "#0f172a" }, ".cm-cursor": { borderLeftColor: "#0f172a" }, ".cm-placeholder": { color: "#94a3b8" } },
    { dark: false },
  ),
  "mongodb-dark": EditorView.theme(
    { ...base, "&": { ...base["&"], backgroundColor: "#0b1220", color: "#e6edf7" }, ".cm-cursor": { borderLeftColor: "#e6edf7" }, ".cm-placeholder": { color: "#64748b" } },
    { dark: true },
  ),
};

export function themeExtension(name: EditorThemeName): Extension {
  return [EDITOR_THEMES[name], EditorView.editorAttributes.of({ "data-editor-theme": name })];
}

// Line breaks never enter the text: typed or pasted ones are dropped and the cursor stays
// where the insertion ends.
export const oneLine = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.newDoc.lines === 1) return tr;
  const specs: ChangeSpec[] = [];
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    specs.push({ from: fromA, to: toA, insert: inserted.toString().replace(/[\r\n]+/g, "") });
  });
  const changes = ChangeSet.of(specs, tr.startState.doc.length);
  const userEvent = tr.annotation(Transaction.userEvent);
  return {
    changes,
    selection: tr.startState.selection.map(changes, 1),
    scrollIntoView: tr.scrollIntoView,
    ...(userEvent ? { annotations: Transaction.userEvent.of(userEvent) } : {}),
  };
});

export interface CompletionSourceOptions {
  kind: CompletionKind;
  fields: () => readonly string[];
}

// Operators after "$"; field names after "{" or "," (optionally after a quote), and in a
// projection also before ": 0" or ": 1".
export function queryCompletionSource({ kind, fields }: CompletionSourceOptions) {
  return (context: CompletionContext): CompletionResult | null => {
    const line = context.state.doc.lineAt(context.pos);
    const before = line.text.slice(0, context.pos - line.from);
    const after = line.text.slice(context.pos - line.from);
    const operator = /\$\w*$/.exec(before);
    if (operator) {
      const typed = operator[0];
      const options = operatorCompletions(typed).map((entry) => ({ label: entry.label, detail: entry.detail, type: "keyword" }));
      return options.length > 0 ? { from: context.pos - typed.length, options, filter: false } : null;
    }
    const afterBrace = /[{,]\s*(["']?)([\w.-]*)$/.exec(before);
    const beforeFlag = kind === "projection" ? /(^|[\s{,])(["']?)([\w.-]*)$/.exec(before) : null;
    const projectionSpot = beforeFlag && /^["']?\s*:\s*[01]/.test(after);
    const match = afterBrace ?? (projectionSpot ? beforeFlag : null);
    if (!match) return null;
    const quote = afterBrace ? match[1]! : match[2]!;
    const typed = afterBrace ? match[2]! : match[3]!;
    if (!context.explicit && typed === "" && !afterBrace) return null;
    const names = fieldCompletions(fields(), typed);
    if (names.length === 0) return null;
    return {
      from: context.pos - typed.length,
      options: names.map((name) => ({ label: name, type: "property", apply: quote ? name : `"${name}"` })),
      filter: false,
    };
  };
}

const setMarks = StateEffect.define<{ from: number; to: number } | null>();
const errorMark = Decoration.mark({ class: "cm-query-error" });
const marksField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, tr) {
    let next = marks.map(tr.changes);
    for (const effect of tr.effects) {
      if (!effect.is(setMarks)) continue;
      const range = effect.value;
      const length = tr.state.doc.length;
      const from = range ? Math.min(Math.max(0, range.from), length) : 0;
      const to = range ? Math.min(Math.max(from, range.to), length) : 0;
      next = range && to > from ? Decoration.set([errorMark.range(from, to)]) : Decoration.none;
    }
    return next;
  },
  provide: (field) => EditorView.decorations.from(field),
});

/** The editor's error mark for a 1-based column range on its one line (null clears it). */
export function errorMarkEffect(range: { startColumn: number; endColumn: number } | null) {
  return setMarks.of(range ? { from: range.startColumn - 1, to: range.endColumn - 1 } : null);
}

export interface LargeTextSwitches {
  brackets: Compartment;
  marks: Compartment;
  suggestions: Compartment;
}

export const isLargeText = (state: EditorState) => state.doc.length > LARGE_TEXT_LIMIT;

export interface OneLineEditorOptions {
  doc: string;
  kind: CompletionKind;
  placeholderText: string;
  ariaLabel: string;
  testId: string;
  theme: EditorThemeName;
  fields: () => readonly string[];
  /** The text after each change typed or pasted in (not after `setText`). */
  onChange: (text: string) => void;
}

export interface OneLineEditor {
  view: EditorView;
  setTheme(name: EditorThemeName): void;
  setText(text: string): void;
  markError(range: { startColumn: number; endColumn: number } | null): void;
  destroy(): void;
}

export function createOneLineEditor(parent: HTMLElement, options: OneLineEditorOptions): OneLineEditor {
  const theme = new Compartment();
  const switches: LargeTextSwitches = { brackets: new Compartment(), marks: new Compartment(), suggestions: new Compartment() };
  // Suggestions open after a pause in typing, off the keystroke's path.
  const completion = autocompletion({
    override: [queryCompletionSource({ kind: options.kind, fields: options.fields })],
    activateOnTyping: true,
    activateOnTypingDelay: TYPING_PAUSE_MS,
    icons: false,
  });
  const features = (large: boolean, paused = false) => [
    switches.brackets.reconfigure(large ? [] : bracketMatching()),
    switches.marks.reconfigure(large || paused ? [] : marksField),
    switches.suggestions.reconfigure(large || paused ? [] : completion),
  ];
  let large = options.doc.length > LARGE_TEXT_LIMIT;
  let idleHandle: number | null = null;
  let lastError: { startColumn: number; endColumn: number } | null = null;

  const cancelIdle = () => {
    if (idleHandle === null) return;
    if (typeof cancelIdleCallback === "function") cancelIdleCallback(idleHandle);
    else clearTimeout(idleHandle);
    idleHandle = null;
  };
  const whenIdle = (work: () => void) => {
    cancelIdle();
    idleHandle =
      typeof requestIdleCallback === "function"
        ? requestIdleCallback(work, { timeout: PASTE_IDLE_TIMEOUT_MS })
        : (setTimeout(work, 0) as unknown as number);
  };

  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: options.doc.replace(/[\r\n]+/g, ""),
      extensions: [
        oneLine,
        // The editor lays itself out on its own (the field's containment), so its suggestions are
        // drawn from the page's body, above the fields and results around it.
        tooltips({ parent: document.body }),
        Prec.highest(
          keymap.of([
            {
              key: "Mod-Enter",
              run: () => {
                document.dispatchEvent(new Event(EDITOR_EXECUTE_EVENT));
                return true;
              },
            },
          ]),
        ),
        javascript(),
        syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
        placeholder(options.placeholderText),
        EditorView.contentAttributes.of({ "aria-label": options.ariaLabel, "data-testid": options.testId, spellcheck: "false", autocapitalize: "off" }),
        theme.of(themeExtension(options.theme)),
        switches.brackets.of(large ? [] : bracketMatching()),
        switches.marks.of(large ? [] : marksField),
        switches.suggestions.of(large ? [] : completion),
        EditorView.updateListener.of((update) => {
          if (!update.docChanged) return;
          const nowLarge = isLargeText(update.state);
          const pasted = update.transactions.some((tr) => tr.isUserEvent("input.paste"));
          if (pasted && nowLarge && !large) {
            // Marks and suggestions wait for the page to settle after a big paste.
            large = nowLarge;
            queueMicrotask(() => apply(true, true));
            whenIdle(() => {
              idleHandle = null;
              apply(isLargeText(view.state));
            });
          } else if (nowLarge !== large) {
            large = nowLarge;
            queueMicrotask(() => apply(large));
          }
          if (typedIn(update)) options.onChange(update.state.doc.toString());
        }),
      ],
    }),
  });

  // Reconfigured outside the update that noticed the change; a mark switched back on shows the last error again.
  function apply(largeNow: boolean, paused = false) {
    view.dispatch({ effects: features(largeNow, paused) });
    if (view.state.field(marksField, false)) view.dispatch({ effects: errorMarkEffect(lastError) });
  }

  return {
    view,
    setTheme: (name) => view.dispatch({ effects: theme.reconfigure(themeExtension(name)) }),
    setText: (text) => {
      const next = text.replace(/[\r\n]+/g, "");
      if (next === view.state.doc.toString()) return;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: next }, annotations: setFromOutside.of(true) });
    },
    markError: (range) => {
      lastError = range;
      if (!view.state.field(marksField, false)) return;
      view.dispatch({ effects: errorMarkEffect(lastError) });
    },
    destroy: () => {
      cancelIdle();
      view.destroy();
    },
  };
}
