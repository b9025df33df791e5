import { useEffect, useRef, useState } from "react";
import { useHandedText } from "./typingPause.ts";
import { createOneLineEditor, type CompletionKind, type EditorThemeName, type OneLineEditor } from "./oneLineEditor.ts";

export interface QueryEditorProps {
  kind: CompletionKind;
  /** Replaces the editor's text when it differs from what the editor last handed on. */
  value: string;
  /** The typed text, once typing pauses or an action asks for it (blur, Execute, unmount). */
  onChange: (text: string) => void;
  placeholder: string;
  ariaLabel: string;
  testId: string;
  fields: readonly string[];
  error: { startColumn: number; endColumn: number } | null;
}

const themeOfPage = (): EditorThemeName => (document.documentElement.classList.contains("dark") ? "mongodb-dark" : "mongodb-light");

// The editors follow the page's theme class, whichever control changed it.
export function usePageEditorTheme(): EditorThemeName {
  const [theme, setTheme] = useState(themeOfPage);
  useEffect(() => {
    const observer = new MutationObserver(() => setTheme(themeOfPage()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    return () => observer.disconnect();
  }, []);
  return theme;
}

export function QueryEditor({ kind, value, onChange, placeholder, ariaLabel, testId, fields, error }: QueryEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<OneLineEditor | null>(null);
  const latest = useRef(fields);
  // What the editor shows, kept when it is made anew (another kind or label).
  const shown = useRef(value);
  const theme = usePageEditorTheme();
  const text = useHandedText(value, onChange, (next) => {
    shown.current = next;
    editor.current?.setText(next);
  });

  useEffect(() => {
    latest.current = fields;
  });

  useEffect(() => {
    if (!host.current) return;
    const created = createOneLineEditor(host.current, {
      doc: shown.current,
      kind,
      placeholderText: placeholder,
      ariaLabel,
      testId,
      theme: themeOfPage(),
      fields: () => latest.current,
      onChange: text.typed,
    });
    editor.current = created;
    return () => {
      shown.current = created.view.state.doc.toString();
      created.destroy();
      editor.current = null;
    };
    // The editor is made once; later values reach it through the effects below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind, placeholder, ariaLabel, testId]);

  useEffect(() => editor.current?.setTheme(theme), [theme]);
  useEffect(() => editor.current?.markError(error), [error]);

  return <div ref={host} className="tw-query-editor" data-query-editor={kind} onBlur={text.flush} />;
}
