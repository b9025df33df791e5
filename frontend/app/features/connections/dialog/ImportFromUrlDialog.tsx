import { useState } from "react";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import * as T from "./connectionDialogTexts.ts";

/** Asks for a connection string; `onImport` returns false when the text could not be used. */
export function ImportFromUrlDialog({ open, onClose, onImport }: { open: boolean; onClose: () => void; onImport: (text: string) => boolean }) {
  const [text, setText] = useState("");
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent guarded aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{T.IMPORT_DIALOG_TITLE}</DialogTitle>
        </DialogHeader>
        <Input
          aria-label={T.IMPORT_DIALOG_TITLE}
          placeholder={T.IMPORT_PLACEHOLDER}
          autoComplete="off"
          spellCheck={false}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <DialogFooter>
          <Button type="button" variant="outline" onClick={onClose}>
            {T.CANCEL}
          </Button>
          <Button
            type="button"
            disabled={text.trim() === ""}
            onClick={() => {
              if (onImport(text)) {
                setText("");
                onClose();
              }
            }}
          >
            {T.IMPORT}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
