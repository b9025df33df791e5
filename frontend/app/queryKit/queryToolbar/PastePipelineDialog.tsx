import { useState } from "react";
import { Button } from "../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";
import { Textarea } from "../../shared/ui/Textarea.tsx";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";

export function PastePipelineDialog({ open, onLoad, onCancel }: { open: boolean; onLoad: (text: string) => void; onCancel: () => void }) {
  const [text, setText] = useState("");
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onCancel()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{T.pastePipeline}</DialogTitle>
          <DialogDescription>{T.pasteDescription}</DialogDescription>
        </DialogHeader>
        <Textarea aria-label={T.pastePipeline} placeholder={T.pastePlaceholder} value={text} onChange={(e) => setText(e.target.value)} />
        <DialogFooter>
          <Button variant="outline" onClick={onCancel}>
            {T.cancel}
          </Button>
          <Button disabled={text.trim() === ""} onClick={() => onLoad(text)}>
            {T.loadPipeline}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
