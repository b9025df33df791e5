import { useMemo, useState } from "react";
import { Button } from "../../../app/shared/ui/Button.tsx";
import { Textarea } from "../../../app/shared/ui/Textarea.tsx";
import { BlockHeader, blockHeaderProps } from "./BlockHeader.tsx";
import { SettingsButtons } from "./BlockSettingsDialog.tsx";
import type { BlockProps } from "./blockTypes.ts";
import { renderMarkdown } from "./markdown.ts";

export const TEXT_TEXTS = {
  empty: "Click edit to add content...",
  editor: "Markdown Editor",
  edit: "Edit",
  preview: "Preview",
  emptyPreview: "Nothing to preview yet...",
  placeholder: "# Heading\n**bold**, *italic*, ~~struck~~\n- list item\n[link](https://example.org)\n| a | b |\n|---|---|\n| 1 | 2 |",
  save: "Save Content",
} as const;

// The only place report Markdown reaches the page: renderMarkdown's output is
// sanitised (no HTML from the source, no scriptable links or pictures).
function Markdown({ source, testId }: { source: string; testId: string }) {
  const html = useMemo(() => renderMarkdown(source), [source]);
  return <div className="rb-markdown" data-testid={testId} dangerouslySetInnerHTML={{ __html: html }} />;
}

export function TextBlock(props: BlockProps) {
  const { block, onConfigChange } = props;
  const source = block.description ?? "";
  const [editing, setEditing] = useState(false);
  const [tab, setTab] = useState<"edit" | "preview">("edit");
  const [draft, setDraft] = useState(source);

  const startEditing = () => {
    setDraft(source);
    setTab("edit");
    setEditing(true);
  };

  return (
    <div className="rb-block rb-text">
      <BlockHeader {...blockHeaderProps(props, startEditing)} />
      {editing ? (
        <div className="rb-text__editor" onKeyDown={(event) => event.stopPropagation()}>
          {/* Save and Cancel sit beside the tabs: a block of a few rows has room for them above the field. */}
          <div className="rb-text__bar">
            <div className="rb-text__tabs" role="tablist" aria-label={TEXT_TEXTS.editor}>
              <span className="rb-text__editor-title">{TEXT_TEXTS.editor}</span>
              <Button size="sm" variant={tab === "edit" ? "secondary" : "ghost"} role="tab" aria-selected={tab === "edit"} onClick={() => setTab("edit")}>
                {TEXT_TEXTS.edit}
              </Button>
              <Button size="sm" variant={tab === "preview" ? "secondary" : "ghost"} role="tab" aria-selected={tab === "preview"} onClick={() => setTab("preview")}>
                {TEXT_TEXTS.preview}
              </Button>
            </div>
            <SettingsButtons
              applyLabel={TEXT_TEXTS.save}
              size="sm"
              onCancel={() => setEditing(false)}
              onApply={() => {
                onConfigChange?.({ description: draft });
                setEditing(false);
              }}
            />
          </div>
          {tab === "edit" ? (
            <Textarea aria-label={TEXT_TEXTS.editor} rows={10} placeholder={TEXT_TEXTS.placeholder} value={draft} onChange={(event) => setDraft(event.target.value)} />
          ) : draft.trim() === "" ? (
            <p className="rb-muted">{TEXT_TEXTS.emptyPreview}</p>
          ) : (
            <Markdown source={draft} testId={`text-preview-${block.id}`} />
          )}
        </div>
      ) : source.trim() === "" ? (
        <p className="rb-muted">{TEXT_TEXTS.empty}</p>
      ) : (
        <Markdown source={source} testId={`text-content-${block.id}`} />
      )}
    </div>
  );
}
