import { useState } from "react";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useDatabaseStore } from "../stores/databaseOperationsStore.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Dialog } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { FormDialog } from "./FormDialog.tsx";

export const DATABASE_DIALOG_TEXTS = {
  createTitle: "Create Database",
  copyTitle: "Copy Database",
  createDescription: "Create a new database on connection ",
  copyDescription: "Choose a name for the database copy on ",
  name: "Database Name",
  namePlaceholder: "Enter database name",
  creatingOn: "Creating database on",
  copyingTo: "Copying database to",
  connection: " connection: ",
  copyWarning: "The source name already exists here. Choose a different name for the copy. The source will stay unchanged.",
  creating: "Creating...",
  startingCopy: "Starting copy...",
  noTask: "Failed to start database copy operation",
  copyStarted: "Database Copy Started",
  copyQueued: "Copy operation queued at position ",
  copyRunning: "Copy operation started",
} as const;

export function createdMessage(name: string): string {
  return `Database '${name}' created successfully`;
}

/** The toast of a started copy, shared with the explorer's Paste Database. */
export function copyStartedToast(queuePosition: number | null): void {
  toast({
    title: DATABASE_DIALOG_TEXTS.copyStarted,
    description: queuePosition ? `${DATABASE_DIALOG_TEXTS.copyQueued}${queuePosition}` : DATABASE_DIALOG_TEXTS.copyRunning,
  });
}

export function errorToast(error: unknown, fallback = "An unexpected error occurred"): void {
  const message = error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : fallback;
  toast({ title: "Error", description: message, variant: "destructive" });
}

export interface DatabaseNameDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  connectionId: string;
  connectionName: string;
  initialName?: string;
  /** For a copy: where the database comes from. */
  source?: { connectionId: string; database: string };
  /** Reloads the connection's databases after a create. */
  onCreated?: () => Promise<unknown> | void;
}

export function DatabaseNameDialog(props: DatabaseNameDialogProps) {
  return props.open ? <DatabaseNameForm key={props.initialName ?? ""} {...props} /> : <Dialog open={false} />;
}

function DatabaseNameForm({ open, onOpenChange, connectionId, connectionName, initialName, source, onCreated }: DatabaseNameDialogProps) {
  const [name, setName] = useState(initialName ?? "");
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();
  const copy = source !== undefined;
  const disabled = busy || trimmed === "" || (copy && trimmed === source.database);

  const submit = async () => {
    if (disabled) return;
    setBusy(true);
    try {
      if (copy) {
        const started = await useDatabaseStore.getState().executeDatabaseCopy({
          sourceConnectionId: source.connectionId,
          sourceDatabase: source.database,
          destConnectionId: connectionId,
          destDatabase: trimmed,
        });
        if (!started.taskId) throw new Error(DATABASE_DIALOG_TEXTS.noTask);
        copyStartedToast(started.queuePosition);
      } else {
        await useDatabaseStore.getState().createDatabase({ connectionId, dbName: trimmed, withDummyCollection: true });
        await onCreated?.();
        toast({ title: "Success", description: createdMessage(trimmed) });
      }
      onOpenChange(false);
    } catch (error) {
      errorToast(error);
    } finally {
      setBusy(false);
    }
  };

  const title = copy ? DATABASE_DIALOG_TEXTS.copyTitle : DATABASE_DIALOG_TEXTS.createTitle;
  return (
    <FormDialog
      open={open}
      onOpenChange={onOpenChange}
      busy={busy}
      title={title}
      description={(copy ? DATABASE_DIALOG_TEXTS.copyDescription : DATABASE_DIALOG_TEXTS.createDescription) + connectionName}
      submitLabel={busy ? (copy ? DATABASE_DIALOG_TEXTS.startingCopy : DATABASE_DIALOG_TEXTS.creating) : title}
      submitDisabled={disabled}
      onSubmit={() => void submit()}
    >
      {copy ? <Alert>{DATABASE_DIALOG_TEXTS.copyWarning}</Alert> : null}
      <label className="tw-form-row">
        <span>{DATABASE_DIALOG_TEXTS.name}</span>
        <Input
          aria-label={DATABASE_DIALOG_TEXTS.name}
          placeholder={DATABASE_DIALOG_TEXTS.namePlaceholder}
          value={name}
          autoFocus
          onChange={(e) => setName(e.target.value)}
        />
      </label>
      <p className="tw-muted">
        {(copy ? DATABASE_DIALOG_TEXTS.copyingTo : DATABASE_DIALOG_TEXTS.creatingOn) + DATABASE_DIALOG_TEXTS.connection + connectionName}
      </p>
    </FormDialog>
  );
}
