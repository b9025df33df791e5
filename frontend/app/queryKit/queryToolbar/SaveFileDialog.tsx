import { useState } from "react";
import { Button } from "../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";
import { Input } from "../../shared/ui/Input.tsx";
import { Label } from "../../shared/ui/Label.tsx";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";

export const FILE_PREVIEW_LIMIT = 200;

export interface SaveFileDialogProps {
  open: boolean;
  fileName: string;
  content: string;
  onSave: (fileName: string) => void;
  onCancel: () => void;
}

export function SaveFileDialog(props: SaveFileDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={(next) => !next && props.onCancel()}>
      {props.open ? <SaveFileForm key={props.fileName} {...props} /> : null}
    </Dialog>
  );
}

function SaveFileForm({ fileName, content, onSave, onCancel }: SaveFileDialogProps) {
  const [name, setName] = useState(fileName);
  const isSql = fileName.endsWith(".sql");
  return (
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{T.saveFile}</DialogTitle>
          <DialogDescription>{T.saveFileDescription}</DialogDescription>
        </DialogHeader>
        <Label htmlFor="tw-save-file-name">{T.filename}</Label>
        <Input id="tw-save-file-name" value={name} onChange={(e) => setName(e.target.value)} />
        <p>
          {T.fileType}: {isSql ? T.sqlType : T.javascriptType}
        </p>
        <Label>{T.preview}</Label>
        <pre data-testid="save-file-preview">
          {content.length > FILE_PREVIEW_LIMIT ? `${content.slice(0, FILE_PREVIEW_LIMIT)}...` : content}
        </pre>
        <DialogFooter>
          <Button variant="outline" onClick={onCancel}>
            {T.cancel}
          </Button>
          <Button disabled={name.trim() === ""} onClick={() => onSave(name.trim())}>
            {T.saveFile}
          </Button>
        </DialogFooter>
      </DialogContent>
  );
}
