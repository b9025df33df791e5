import { useState } from "react";
import { Button } from "../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../shared/ui/Dialog.tsx";
import { Input } from "../shared/ui/Input.tsx";
import type { DataSourceRecord } from "../shared/dataSources/dataSourceService.ts";
import { checkUpload, uploadFailureText, UploadStepError, type UploadMode } from "../shared/dataSources/uploadPipeline.ts";
import { uploadDataSource } from "../features/dataSources/upload/uploadTask.ts";

export const UPLOAD_DIALOG_TEXTS = {
  newTitle: "Upload data source",
  replaceTitle: "Update data source file",
  newText: "Upload CSV, Parquet, or XLSX. The file is validated and stored as Parquet.",
  replaceText: "Replace the dataset in place. Reports stay attached; queries use the new schema after upload.",
  namePlaceholder: "Sales export Q1",
  chooseFile: "Choose file…",
  hint: "Max 100 MB. CSV, Parquet, or XLSX.",
  submit: "Upload",
  submitting: "Uploading file…",
} as const;

export interface UploadDataSourceDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The record whose file is replaced; none for a new data source. */
  replacing?: DataSourceRecord | null;
  /** Called with the ready record when the ingest ends well. */
  onCompleted?: (record: DataSourceRecord) => void;
  /** Called once the upload is handed to the background task. */
  onStarted?: () => void;
}

export function UploadDataSourceDialog({ open, onOpenChange, replacing = null, onCompleted, onStarted }: UploadDataSourceDialogProps) {
  const [name, setName] = useState("");
  const [file, setFile] = useState<File | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const reset = () => {
    setName("");
    setFile(null);
    setMessage(null);
  };

  const submit = async () => {
    const mode: UploadMode = replacing ? { kind: "replace", record: replacing } : { kind: "new", name };
    const check = checkUpload(file, mode);
    if (!check.ok) {
      setMessage(check.message);
      return;
    }
    setBusy(true);
    setMessage(null);
    try {
      const started = await uploadDataSource(file as File, mode);
      void started.finished.then((record) => record && onCompleted?.(record));
      onStarted?.();
      reset();
      onOpenChange(false);
    } catch (error) {
      setMessage(error instanceof UploadStepError ? error.message : uploadFailureText(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        if (busy) return;
        if (!next) reset();
        onOpenChange(next);
      }}
    >
      <DialogContent data-testid="data-source-upload-dialog" guarded={busy}>
        <DialogHeader>
          <DialogTitle>{replacing ? UPLOAD_DIALOG_TEXTS.replaceTitle : UPLOAD_DIALOG_TEXTS.newTitle}</DialogTitle>
          <DialogDescription>{replacing ? UPLOAD_DIALOG_TEXTS.replaceText : UPLOAD_DIALOG_TEXTS.newText}</DialogDescription>
        </DialogHeader>
        {replacing ? null : (
          <label>
            Name
            <Input value={name} placeholder={UPLOAD_DIALOG_TEXTS.namePlaceholder} onChange={(e) => setName(e.target.value)} disabled={busy} />
          </label>
        )}
        <label>
          <span>{file ? file.name : UPLOAD_DIALOG_TEXTS.chooseFile}</span>
          <input type="file" aria-label="File" accept=".csv,.parquet,.pq,.xlsx" disabled={busy} onChange={(e) => setFile(e.target.files?.[0] ?? null)} />
        </label>
        <p className="tw-hint">{UPLOAD_DIALOG_TEXTS.hint}</p>
        {message ? (
          <p role="alert" data-testid="data-source-upload-error">
            {message}
          </p>
        ) : null}
        <DialogFooter>
          <Button onClick={() => void submit()} disabled={busy}>
            {busy ? UPLOAD_DIALOG_TEXTS.submitting : UPLOAD_DIALOG_TEXTS.submit}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
