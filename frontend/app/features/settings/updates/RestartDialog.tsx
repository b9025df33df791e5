import type { UpdateInfo } from "../../../shared/native/index.ts";
import type { useUpdateInstaller } from "./api/useUpdateInstaller.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";

type Installer = ReturnType<typeof useUpdateInstaller>;

export function RestartDialog({ offer, installer, open, onOpenChange }: { offer: UpdateInfo; installer: Installer; open: boolean; onOpenChange: (open: boolean) => void }) {
  const saving = installer.phase === "saving";
  const saveError = installer.error?.kind === "save" ? installer.error.message : null;
  const run = async (skipSave: boolean) => {
    const installing = installer.install({ skipSave });
    // The dialog steps aside once installing starts; the card or page shows the rest.
    onOpenChange(false);
    await installing;
  };
  return (
    <Dialog open={open} onOpenChange={(next) => !saving && onOpenChange(next)}>
      <DialogContent guarded={saving}>
        <DialogHeader>
          <DialogTitle>Restart to update?</DialogTitle>
          <DialogDescription>{`Your open tabs and drafts are saved first. Tarnwick then downloads version ${offer.version}, verifies it and restarts.`}</DialogDescription>
        </DialogHeader>
        {saveError ? <p role="alert">{saveError}</p> : null}
        {saving ? <p>Saving your open tabs and drafts…</p> : null}
        <DialogFooter>
          <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          {saveError ? (
            <Button variant="outline" disabled={saving} onClick={() => void run(true)}>
              Restart without saving
            </Button>
          ) : null}
          <Button disabled={saving} onClick={() => void run(false)}>
            {saveError ? "Try saving again" : "Save and restart"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
