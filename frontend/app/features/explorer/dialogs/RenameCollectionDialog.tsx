import { useState } from "react";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useCollectionStore } from "../../../state/collectionStore.ts";
import { Dialog } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { errorToast } from "./DatabaseNameDialog.tsx";
import { FormDialog } from "./FormDialog.tsx";

export const RENAME_TEXTS = {
  title: "Rename Collection",
  description: "Enter a new name for the collection",
  name: "New Collection Name",
  placeholder: "Enter new collection name",
  renaming: "Renaming collection: ",
  submit: "Rename Collection",
  busy: "Renaming...",
} as const;

export function renamedMessage(from: string, to: string): string {
  return `Collection '${from}' renamed to '${to}'`;
}

export interface RenameCollectionDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  connectionId: string;
  database: string;
  collection: string;
  /** Reloads the database's collections. */
  onRenamed?: () => Promise<unknown> | void;
}

export function RenameCollectionDialog(props: RenameCollectionDialogProps) {
  return props.open ? <RenameForm key={props.collection} {...props} /> : <Dialog open={false} />;
}

function RenameForm({ open, onOpenChange, connectionId, database, collection, onRenamed }: RenameCollectionDialogProps) {
  const [name, setName] = useState(collection);
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();
  const disabled = busy || trimmed === "" || trimmed === collection;

  const submit = async () => {
    if (disabled) return;
    setBusy(true);
    try {
      await useCollectionStore.getState().renameCollection({ connectionId, dbName: database, collectionName: collection, newName: trimmed });
      await onRenamed?.();
      toast({ title: "Success", description: renamedMessage(collection, trimmed) });
      onOpenChange(false);
    } catch (error) {
      errorToast(error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <FormDialog
      open={open}
      onOpenChange={onOpenChange}
      busy={busy}
      title={RENAME_TEXTS.title}
      description={RENAME_TEXTS.description}
      submitLabel={busy ? RENAME_TEXTS.busy : RENAME_TEXTS.submit}
      submitDisabled={disabled}
      onSubmit={() => void submit()}
    >
      <label className="tw-form-row">
        <span>{RENAME_TEXTS.name}</span>
        <Input aria-label={RENAME_TEXTS.name} placeholder={RENAME_TEXTS.placeholder} value={name} autoFocus onChange={(e) => setName(e.target.value)} />
      </label>
      <p className="tw-muted">{RENAME_TEXTS.renaming + collection}</p>
    </FormDialog>
  );
}
