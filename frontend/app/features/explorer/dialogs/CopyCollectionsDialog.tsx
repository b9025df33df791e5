import { useEffect, useState } from "react";
import { useCollectionStore, type BulkCopyValidation } from "../../../state/collectionStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { errorToast } from "./DatabaseNameDialog.tsx";

export const COPY_COLLECTIONS_TEXTS = {
  title: "Copy Collections",
  validating: "Validating copy operation...",
  source: "Source:",
  destination: "Destination:",
  placeholder: "Enter new collection name",
  previous: "Previous",
  next: "Next",
  cancel: "Cancel",
  submit: "Copy Collections",
  busy: "Initiating Copy...",
  failed: "Failed to start copy operation",
} as const;

export const willBeCopied = (n: number) => `${n} collections will be copied`;
export const conflictsFound = (n: number) => `Found ${n} name conflicts that need to be resolved`;
export const conflictLabel = (name: string, i: number, n: number) => `New name for "${name}" (${i} of ${n})`;

export interface CopyCollectionsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  source: { connectionId: string; connectionName: string; database: string };
  destination: { connectionId: string; connectionName: string; database: string };
  collections: string[];
}

export function CopyCollectionsDialog(props: CopyCollectionsDialogProps) {
  return props.open ? <CopyForm {...props} /> : <Dialog open={false} />;
}

function CopyForm({ open, onOpenChange, source, destination, collections }: CopyCollectionsDialogProps) {
  const [validation, setValidation] = useState<BulkCopyValidation | null>(null);
  const [renames, setRenames] = useState<Record<string, string>>({});
  const [edited, setEdited] = useState<Set<string>>(new Set());
  const [index, setIndex] = useState(0);
  const [busy, setBusy] = useState(false);
  const request = {
    sourceConnectionId: source.connectionId,
    sourceDatabase: source.database,
    collections,
    destConnectionId: destination.connectionId,
    destDatabase: destination.database,
  };

  useEffect(() => {
    let live = true;
    useCollectionStore
      .getState()
      .validateBulkCollectionCopy({ ...request, destCollections: collections })
      .then(
        (result) => live && setValidation(result),
        (error: unknown) => live && errorToast(error),
      );
    return () => {
      live = false;
    };
    // validated once per opening
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const conflicts = validation?.conflictingCollections ?? [];
  const current = conflicts[index];
  const ready = validation !== null && conflicts.every((name) => edited.has(name) && (renames[name] ?? "").trim() !== "");

  const submit = async () => {
    if (!ready || busy) return;
    setBusy(true);
    try {
      const destCollections = collections.map((name) => (renames[name] ?? "").trim() || name);
      await useCollectionStore.getState().executeBulkCollectionCopy({ ...request, destCollections });
      onOpenChange(false);
    } catch (error) {
      errorToast(error, COPY_COLLECTIONS_TEXTS.failed);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !busy && onOpenChange(next)}>
      <DialogContent guarded>
        <DialogHeader>
          <DialogTitle>{COPY_COLLECTIONS_TEXTS.title}</DialogTitle>
        </DialogHeader>
        {validation === null ? (
          <Spinner label={COPY_COLLECTIONS_TEXTS.validating} />
        ) : (
          <div className="tw-copy-collections">
            <p>
              {COPY_COLLECTIONS_TEXTS.source} {source.connectionName} → {source.database}
            </p>
            <p>
              {COPY_COLLECTIONS_TEXTS.destination} {destination.connectionName} → {destination.database}
            </p>
            {conflicts.length === 0 ? (
              <p>{willBeCopied(validation.totalCollections)}</p>
            ) : (
              <>
                <p>{conflictsFound(conflicts.length)}</p>
                {current !== undefined ? (
                  <label className="tw-form-row">
                    <span>{conflictLabel(current, index + 1, conflicts.length)}</span>
                    <Input
                      required
                      aria-label={conflictLabel(current, index + 1, conflicts.length)}
                      placeholder={COPY_COLLECTIONS_TEXTS.placeholder}
                      value={renames[current] ?? current}
                      onChange={(e) => {
                        setRenames({ ...renames, [current]: e.target.value });
                        setEdited(new Set([...edited, current]));
                      }}
                    />
                  </label>
                ) : null}
                <div className="tw-copy-collections__nav">
                  <Button size="sm" variant="outline" disabled={index === 0} onClick={() => setIndex(index - 1)}>
                    {COPY_COLLECTIONS_TEXTS.previous}
                  </Button>
                  <Button size="sm" variant="outline" disabled={index >= conflicts.length - 1} onClick={() => setIndex(index + 1)}>
                    {COPY_COLLECTIONS_TEXTS.next}
                  </Button>
                </div>
              </>
            )}
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
            {COPY_COLLECTIONS_TEXTS.cancel}
          </Button>
          <Button disabled={!ready || busy} onClick={() => void submit()}>
            {busy ? COPY_COLLECTIONS_TEXTS.busy : COPY_COLLECTIONS_TEXTS.submit}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
