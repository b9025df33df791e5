import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { GUARD_TEXTS, guardText, useSettingsNavGuard } from "./settingsNavGuard.ts";

export function DiscardChangesDialog() {
  const pending = useSettingsNavGuard((s) => s.pending);
  return (
    <Dialog open={pending !== null} onOpenChange={(open) => !open && useSettingsNavGuard.getState().cancelPending()}>
      <DialogContent role="alertdialog">
        <DialogHeader>
          <DialogTitle>{GUARD_TEXTS.title}</DialogTitle>
          <DialogDescription>{pending ? guardText(pending) : ""}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={() => useSettingsNavGuard.getState().cancelPending()}>
            {GUARD_TEXTS.keep}
          </Button>
          <Button variant="destructive" onClick={() => useSettingsNavGuard.getState().confirmDiscard()}>
            {GUARD_TEXTS.discard}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
