import { Button } from "../../../app/shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogTitle } from "../../../app/shared/ui/Dialog.tsx";

export const FULL_CONTENT_TEXTS = { title: "Full Content", copy: "Copy", close: "Close" } as const;

export function FullContentDialog({ value, onClose }: { value: unknown; onClose: () => void }) {
  const text = JSON.stringify(value, null, 2) ?? "";
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="rb-settings" aria-describedby={undefined} onKeyDown={(event) => event.stopPropagation()}>
        <DialogTitle>{FULL_CONTENT_TEXTS.title}</DialogTitle>
        <pre className="rb-full-content">{text}</pre>
        <div className="rb-settings__buttons">
          <Button variant="outline" onClick={() => void navigator.clipboard?.writeText(text).catch(() => undefined)}>
            {FULL_CONTENT_TEXTS.copy}
          </Button>
          <Button onClick={onClose}>{FULL_CONTENT_TEXTS.close}</Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
