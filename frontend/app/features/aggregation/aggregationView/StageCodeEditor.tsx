import { memo, useEffect, useRef } from "react";
import { usePageEditorTheme } from "../../../shared/codeEditor/QueryEditor.tsx";
import { createStageEditor, type StageCodeEditor as Editor } from "./stageEditorKit.ts";

export interface StageCodeEditorProps {
  value: string;
  onChange: (text: string) => void;
  ariaLabel: string;
  /** Bumped to move the keyboard focus into the editor. */
  focusRequest: number;
}

export const StageCodeEditor = memo(function StageCodeEditor({ value, onChange, ariaLabel, focusRequest }: StageCodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<Editor | null>(null);
  const latest = useRef(onChange);
  const theme = usePageEditorTheme();

  useEffect(() => {
    latest.current = onChange;
  });

  useEffect(() => {
    if (!host.current) return;
    const created = createStageEditor(host.current, { doc: value, ariaLabel, theme, onChange: (text) => latest.current(text) });
    editor.current = created;
    return () => {
      created.destroy();
      editor.current = null;
    };
    // Made once; later values and themes reach it through the effects below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ariaLabel]);

  useEffect(() => editor.current?.setText(value), [value]);
  useEffect(() => editor.current?.setTheme(theme), [theme]);
  useEffect(() => {
    if (focusRequest > 0) editor.current?.focus();
  }, [focusRequest]);

  return <div ref={host} className="tw-stage-editor" data-testid="stage-code-editor" />;
});
