import { useState } from "react";
import { resetApplicationSignedIn } from "../../../../state/appLock/resetApplication.ts";
import { isDesktopApp } from "../../../../shared/native/index.ts";
import { clearAllPersistedData } from "../../../../shared/persistence/index.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { announce } from "../announce.ts";
import { ConfirmActionDialog } from "../kit/ConfirmActionDialog.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { KEPT, REMOVED, RESET_CONFIRMATION } from "./localDataLists.ts";

function Lists({ removed }: { removed: string[] }) {
  return (
    <div className="tw-local-data">
      <h4>Removed</h4>
      <ul>
        {removed.map((item) => (
          <li key={item} aria-label={`Removed: ${item}`}>
            {item}
          </li>
        ))}
      </ul>
      <h4>Kept</h4>
      <ul>
        {KEPT.map((item) => (
          <li key={item} aria-label={`Kept: ${item}`}>
            {item}
          </li>
        ))}
      </ul>
    </div>
  );
}

export function LocalDataPage() {
  const desktop = isDesktopApp();
  const [open, setOpen] = useState(false);
  const removed = desktop ? REMOVED.desktop : REMOVED.web;
  const action = desktop
    ? async () => {
        announce("Resetting local data. Tarnwick will restart.");
        await resetApplicationSignedIn();
      }
    : async () => {
        await clearAllPersistedData();
        announce("Data stored in this browser was cleared. Reloading.");
        window.location.reload();
      };
  return (
    <SectionCard
      title={desktop ? "Data on this computer" : "Data in this browser"}
      description={
        desktop
          ? "Tarnwick keeps some data on this computer so it works offline and starts quickly."
          : "Tarnwick keeps some workspace data in this browser so your tabs and layout come back when you return."
      }
    >
      <Lists removed={removed} />
      <SettingRow
        label={desktop ? "Reset local data" : "Clear data stored in this browser"}
        description={
          desktop
            ? "Removes everything listed under “Removed” and restarts Tarnwick. This can’t be undone."
            : "Removes everything listed under “Removed” and reloads Tarnwick. This can’t be undone."
        }
        takesEffect={desktop ? "Immediately — Tarnwick restarts" : "Immediately — the page reloads"}
        control={
          <Button variant="destructive" onClick={() => setOpen(true)}>
            {desktop ? "Reset local data" : "Clear browser data"}
          </Button>
        }
      />
      <ConfirmActionDialog
        open={open}
        onOpenChange={setOpen}
        title={desktop ? "Reset local data on this computer?" : "Clear data stored in this browser?"}
        description={
          desktop
            ? "Tarnwick deletes its local data and restarts. You’ll need to sign in again, and connections saved only on this computer are gone for good."
            : "Open tabs, history and cached data in this browser are deleted, then Tarnwick reloads."
        }
        details={<Lists removed={removed} />}
        confirmLabel={desktop ? "Reset and restart" : "Clear and reload"}
        pendingLabel={desktop ? "Resetting…" : "Clearing…"}
        destructive
        {...(desktop ? { confirmationText: RESET_CONFIRMATION } : {})}
        action={action}
      />
    </SectionCard>
  );
}
