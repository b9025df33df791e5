import { useEffect, useRef, useState } from "react";
import { closeWindow, isDesktopApp } from "../../../shared/native/index.ts";
import { openDownloadPage } from "../../../shared/site/siteSettings.ts";
import { useUpdateInstaller } from "./api/useUpdateInstaller.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { InstallErrorNote } from "./InstallErrorNote.tsx";
import { RestartDialog } from "./RestartDialog.tsx";
import { UpdateProgressBar, updatingLabel } from "./UpdateProgressBar.tsx";
import { useUpdateOffer } from "./useUpdateOffer.ts";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

/** The workspace's update card, or the required-update dialog for a mandatory offer. */
export function UpdateCard({ onMandatoryChange }: { onMandatoryChange?: (mandatory: boolean) => void }) {
  const desktop = isDesktopApp();
  const installer = useUpdateInstaller(desktop);
  const installing = useRef(false);
  useEffect(() => {
    installing.current = installer.phase !== "idle";
  }, [installer.phase]);
  const { offer, dismissed, dismiss } = useUpdateOffer(desktop, () => installing.current);
  const [restartOpen, setRestartOpen] = useState(false);
  const mandatory = !!offer?.mandatory;
  useEffect(() => onMandatoryChange?.(mandatory), [mandatory, onMandatoryChange]);
  if (!desktop || !offer) return null;
  const busy = installer.phase !== "idle";
  const installError = installer.error?.kind === "install" ? installer.error : null;
  const saveError = installer.error?.kind === "save" ? installer.error.message : null;

  if (mandatory) {
    const main = installer.phase === "saving" ? "Saving your work…" : installer.phase === "installing" ? updatingLabel(installer.progress) : !offer.canSelfInstall ? "Download" : saveError ? "Try saving again" : "Save and restart";
    return (
      <Dialog open>
        <DialogContent guarded role="alertdialog" onOpenAutoFocus={(event) => event.preventDefault()}>
          <DialogHeader>
            <DialogTitle>{`Tarnwick ${offer.version} is required`}</DialogTitle>
            <DialogDescription>
              {`You must update to continue using Tarnwick. You are on ${offer.currentVersion}.` + (offer.canSelfInstall ? " Your open tabs and drafts are saved before Tarnwick restarts." : "")}
            </DialogDescription>
          </DialogHeader>
          {offer.notes ? <pre className="tw-update-notes">{offer.notes}</pre> : null}
          {saveError ? <p role="alert">{saveError}</p> : null}
          <InstallErrorNote error={installError} />
          {busy ? <UpdateProgressBar progress={installer.progress} /> : null}
          <DialogFooter>
            <Button variant="outline" disabled={busy} onClick={() => void closeWindow().catch(() => undefined)}>
              Quit
            </Button>
            {installError?.offerDownload && offer.canSelfInstall ? (
              <Button variant="outline" disabled={busy} onClick={() => void openDownloadPage()}>
                Download page
              </Button>
            ) : null}
            {saveError ? (
              <Button variant="outline" disabled={busy} onClick={() => void installer.install({ skipSave: true })}>
                Restart without saving
              </Button>
            ) : null}
            <Button autoFocus disabled={busy} onClick={() => (offer.canSelfInstall ? void installer.install() : void openDownloadPage())}>
              {main}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    );
  }

  if (dismissed) return null;
  return (
    <aside className="tw-update-card" aria-label="Update available" data-testid="update-card">
      <strong>{`Tarnwick ${offer.version} is available`}</strong>
      <p>{`You are on ${offer.currentVersion}.`}</p>
      {offer.notes ? <pre className="tw-update-notes">{offer.notes}</pre> : null}
      <InstallErrorNote error={installError} />
      {busy ? <UpdateProgressBar progress={installer.progress} /> : null}
      <div className="tw-update-card__buttons">
        <Button disabled={busy} onClick={() => (offer.canSelfInstall ? setRestartOpen(true) : void openDownloadPage())}>
          {busy ? updatingLabel(installer.progress) : offer.canSelfInstall ? "Restart to update" : "Download"}
        </Button>
        <Button variant="ghost" aria-label="Dismiss update notification" disabled={busy} onClick={dismiss}>
          <CloseIcon />
        </Button>
      </div>
      <RestartDialog offer={offer} installer={installer} open={restartOpen} onOpenChange={setRestartOpen} />
    </aside>
  );
}
