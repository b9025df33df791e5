import type { ReactNode } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { OutputBarEndProvider, OutputBarEndSlot, useOutputBarEnd } from "./OutputBarEnd.tsx";

export interface EditorOutputSplitProps {
  /** Prefix of the two panels' ids: `<id>-editor` and `<id>-output`. */
  id: string;
  orientation: "vertical" | "horizontal";
  sizes: { editor: string; output: string; editorMin: string; outputMin: string };
  resizeLabel: string;
  outputClassName: string;
  outputTitle: string;
  editor: ReactNode;
  /** The controls beside the output's title: paging and the view select. */
  outputBar: ReactNode;
  /** A notice between the bar and the output, such as the last run's error. */
  notice?: ReactNode;
  children: ReactNode;
}

/** A query editor and its output in two resizable panels, the output under its own bar. */
export function EditorOutputSplit({ id, orientation, sizes, resizeLabel, outputClassName, outputTitle, editor, outputBar, notice, children }: EditorOutputSplitProps) {
  const [barEnd, setBarEnd] = useOutputBarEnd();
  return (
    <Group orientation={orientation} style={{ flex: 1, minHeight: 0 }}>
      <Panel id={`${id}-editor`} defaultSize={sizes.editor} minSize={sizes.editorMin}>
        {editor}
      </Panel>
      <Separator aria-label={resizeLabel} className="tw-collection-view__handle" />
      <Panel id={`${id}-output`} defaultSize={sizes.output} minSize={sizes.outputMin}>
        <div className={outputClassName} style={{ height: "100%", display: "flex", flexDirection: "column" }}>
          <div className="tw-collection-view__bar">
            <strong>{outputTitle}</strong>
            {outputBar}
            <OutputBarEndSlot slotRef={setBarEnd} />
          </div>
          {notice}
          <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
            <OutputBarEndProvider value={barEnd}>{children}</OutputBarEndProvider>
          </div>
        </div>
      </Panel>
    </Group>
  );
}

/** What stands in an editor's panel while its tab is hidden: the editor is not made for it. */
export function HiddenEditorNotice({ name, text }: { name: string; text: string }) {
  return (
    <div>
      <h3>{name}</h3>
      <p>{text}</p>
    </div>
  );
}
