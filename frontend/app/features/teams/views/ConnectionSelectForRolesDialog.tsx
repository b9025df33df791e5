import { useState } from "react";
import { redactText } from "../../../shared/diagnostics/redact.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";

export const PICKER_TEXTS = {
  title: "Select Connection for Roles",
  search: "Search connections...",
  note: "Note: Only cloud connections support custom roles",
  noMatch: "No cloud connections match your search.",
  none: "No cloud connections available. Cloud connections are required for roles management.",
  cancel: "Cancel",
} as const;

export interface ConnectionSelectForRolesDialogProps {
  open: boolean;
  onClose: () => void;
  onSelect: (connectionId: string, name: string) => void;
}

/** Picks the cloud connection whose roles to manage. An address shows without its credentials. */
export function ConnectionSelectForRolesDialog({ open, onClose, onSelect }: ConnectionSelectForRolesDialogProps) {
  const connections = useConnectionStore((s) => s.availableConnections);
  const [search, setSearch] = useState("");
  const needle = search.toLowerCase();
  const offered = connections.filter(
    (entry) => entry.source === "cloud" && (entry.name.toLowerCase().includes(needle) || entry.id.toLowerCase().includes(needle)),
  );
  return (
    <Dialog open={open} onOpenChange={(next) => (!next ? onClose() : undefined)}>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{PICKER_TEXTS.title}</DialogTitle>
        </DialogHeader>
        <Input aria-label={PICKER_TEXTS.search} placeholder={PICKER_TEXTS.search} value={search} onChange={(event) => setSearch(event.target.value)} />
        <p>{PICKER_TEXTS.note}</p>
        {offered.length === 0 ? (
          <p>{search ? PICKER_TEXTS.noMatch : PICKER_TEXTS.none}</p>
        ) : (
          <ul className="tw-team-members">
            {offered.map((entry) => (
              <li key={entry.id}>
                <button
                  type="button"
                  onClick={() => {
                    onSelect(entry.id, entry.name);
                    onClose();
                  }}
                >
                  {entry.name} <span>{entry.uri ? redactText(entry.uri) : entry.id}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {PICKER_TEXTS.cancel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
