import { useState } from "react";
import { Button } from "../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";
import { Input } from "../../shared/ui/Input.tsx";
import { Label } from "../../shared/ui/Label.tsx";
import { Textarea } from "../../shared/ui/Textarea.tsx";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";

export interface SaveQueryDialogProps {
  open: boolean;
  title: string;
  initialName: string;
  initialDescription: string;
  saving: boolean;
  onSave: (name: string, description: string) => void;
  onCancel: () => void;
}

export function SaveQueryDialog(props: SaveQueryDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={(next) => !next && !props.saving && props.onCancel()}>
      {props.open ? <SaveQueryForm key={props.title + props.initialName} {...props} /> : null}
    </Dialog>
  );
}

// Mounted afresh for each opening, so the fields start from the prefilled texts.
function SaveQueryForm({ title, initialName, initialDescription, saving, onSave, onCancel }: SaveQueryDialogProps) {
  const [name, setName] = useState(initialName);
  const [description, setDescription] = useState(initialDescription);
  return (
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        <Label htmlFor="tw-save-query-name">{T.name}</Label>
        <Input id="tw-save-query-name" placeholder={T.namePlaceholder} value={name} onChange={(e) => setName(e.target.value)} />
        <Label htmlFor="tw-save-query-description">{T.description}</Label>
        <Textarea
          id="tw-save-query-description"
          placeholder={T.descriptionPlaceholder}
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
        <DialogFooter>
          <Button variant="outline" disabled={saving} onClick={onCancel}>
            {T.cancel}
          </Button>
          <Button disabled={saving || name.trim() === ""} onClick={() => onSave(name.trim(), description)}>
            {saving ? T.saving : T.save}
          </Button>
        </DialogFooter>
      </DialogContent>
  );
}
