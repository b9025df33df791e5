import { useState } from "react";
import { Button } from "../../../app/shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "../../../app/shared/ui/Dialog.tsx";
import { BLOCK_TYPES } from "../layout/reportDocument.ts";
import { newBlockOfType } from "./newBlocks.ts";
import { useReportBuilderStore } from "./reportBuilderStore.ts";
import "./addBlocks.css";

export const ADD_BLOCK_TEXTS = {
  button: "Add Block",
  noSource: "Attach a data source first",
  title: "Add Content Block",
  description: "Choose a layout and block types for your report",
  pick: "Select Block Type",
  picked: "✓ Block selected",
  notPicked: "Choose a block type",
  preview: "Selected Block",
  cancel: "Cancel",
  create: "Create Block",
} as const;

export function AddBlockButton({ disabled = false, primaryDataSourceId }: { disabled?: boolean; primaryDataSourceId?: string | null | undefined }) {
  const [open, setOpen] = useState(false);
  const [chosen, setChosen] = useState<string | null>(null);
  const entry = BLOCK_TYPES.find((b) => b.type === chosen);

  const close = (next: boolean) => {
    setOpen(next);
    if (!next) setChosen(null);
  };
  const create = () => {
    if (!chosen) return;
    useReportBuilderStore.getState().addVisualization({ ...newBlockOfType(chosen, primaryDataSourceId), afterId: null });
    close(false);
  };

  return (
    <>
      <Button className="rb-add-block" disabled={disabled} title={disabled ? ADD_BLOCK_TEXTS.noSource : undefined} onClick={() => setOpen(true)}>
        {ADD_BLOCK_TEXTS.button}
      </Button>
      <Dialog open={open} onOpenChange={close}>
        <DialogContent className="rb-settings rb-add-dialog">
          <DialogTitle>{ADD_BLOCK_TEXTS.title}</DialogTitle>
          <DialogDescription>{ADD_BLOCK_TEXTS.description}</DialogDescription>
          <h3 className="rb-add-dialog__heading">{ADD_BLOCK_TEXTS.pick}</h3>
          <div className="rb-add-dialog__cards" role="group" aria-label={ADD_BLOCK_TEXTS.pick}>
            {BLOCK_TYPES.map((block) => (
              <button
                key={block.type}
                type="button"
                className="rb-add-dialog__card"
                aria-pressed={chosen === block.type}
                onClick={() => setChosen((current) => (current === block.type ? null : block.type))}
              >
                <strong>{block.label}</strong>
                <span>{block.description}</span>
              </button>
            ))}
          </div>
          <p className="rb-add-dialog__state">{entry ? ADD_BLOCK_TEXTS.picked : ADD_BLOCK_TEXTS.notPicked}</p>
          {entry && (
            <section className="rb-add-dialog__preview" aria-label={ADD_BLOCK_TEXTS.preview}>
              <h4>{ADD_BLOCK_TEXTS.preview}</h4>
              <p>
                <strong>{entry.label}</strong> — {entry.description}
              </p>
            </section>
          )}
          <div className="rb-settings__buttons">
            <Button variant="outline" onClick={() => close(false)}>{ADD_BLOCK_TEXTS.cancel}</Button>
            <Button disabled={!entry} onClick={create}>{ADD_BLOCK_TEXTS.create}</Button>
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
