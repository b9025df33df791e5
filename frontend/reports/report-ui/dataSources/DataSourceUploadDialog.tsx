import { useState } from "react";
import { sendUpload, type UploadMode } from "../../../app/shared/dataSources/uploadPipeline.ts";
import { friendlyUploadText } from "./dataSourceRules.ts";
import { followIngest, uploadStepsOf } from "./reportUploads.ts";

export const UPLOAD_DIALOG_TEXTS = {
  newTitle: "Upload data source",
  updateTitle: "Update data source file",
  newDescription: "CSV, Parquet, or XLSX (max 100 MB). Converted to Parquet automatically.",
  updateDescription: "Replace the parquet dataset in place. Attached reports keep the same data source id.",
  name: "Name",
  file: "File",
  cancel: "Cancel",
  upload: "Upload",
  update: "Update file",
  running: "Uploading file…",
  pollFailedLog: "[DataSourceUploadDialog] ingest poll failed:",
} as const;

/** The data source record whose file is replaced (its `updated_at` guards the replacement). */
export interface ExistingSource {
  id: string;
  name?: string;
  updated_at?: number | null;
}

export interface DataSourceUploadDialogProps {
  open: boolean;
  onClose: () => void;
  /** The ingest ended well; the workspace reloads the attachments. */
  onCompleted: (dataSourceId: string) => void;
  /** The ingest failed after the dialog closed: the friendly text. */
  onError: (message: string) => void;
  /** The source whose file is replaced; none uploads a new one. */
  existing?: ExistingSource | null;
}

export function DataSourceUploadDialog({ open, onClose, onCompleted, onError, existing }: DataSourceUploadDialogProps) {
  const [name, setName] = useState("");
  const [file, setFile] = useState<File | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!open) return null;
  const replacing = Boolean(existing);

  const submit = async () => {
    if (!file) return;
    const mode: UploadMode = existing
      ? { kind: "replace", record: { id: existing.id, name: existing.name ?? existing.id, updated_at: existing.updated_at ?? null } }
      : { kind: "new", name };
    setRunning(true);
    setError(null);
    let id: string;
    try {
      id = await sendUpload(file, mode, uploadStepsOf());
    } catch (failure) {
      setError(friendlyUploadText(failure as Error));
      setRunning(false);
      return;
    }
    setRunning(false);
    onClose();
    followIngest(id).then(
      () => onCompleted(id),
      (failure: unknown) => {
        console.error(UPLOAD_DIALOG_TEXTS.pollFailedLog, failure);
        onError(friendlyUploadText(failure as Error));
      },
    );
  };

  return (
    <div className="rb-dialog-backdrop" role="presentation">
      <div className="rb-dialog" role="dialog" aria-modal="true" aria-label={replacing ? UPLOAD_DIALOG_TEXTS.updateTitle : UPLOAD_DIALOG_TEXTS.newTitle}>
        <h2>{replacing ? UPLOAD_DIALOG_TEXTS.updateTitle : UPLOAD_DIALOG_TEXTS.newTitle}</h2>
        <p>{replacing ? UPLOAD_DIALOG_TEXTS.updateDescription : UPLOAD_DIALOG_TEXTS.newDescription}</p>
        {!replacing && (
          <label htmlFor="rb-upload-name">
            {UPLOAD_DIALOG_TEXTS.name}
            <input id="rb-upload-name" value={name} disabled={running} onChange={(e) => setName(e.target.value)} />
          </label>
        )}
        <label>
          {UPLOAD_DIALOG_TEXTS.file}
          <input type="file" accept=".csv,.parquet,.pq,.xlsx" disabled={running} onChange={(e) => setFile(e.target.files?.[0] ?? null)} />
        </label>
        {error && <p role="alert">{error}</p>}
        <footer>
          <button type="button" onClick={onClose} disabled={running}>
            {UPLOAD_DIALOG_TEXTS.cancel}
          </button>
          <button type="button" disabled={running || !file} onClick={() => void submit()}>
            {running ? UPLOAD_DIALOG_TEXTS.running : replacing ? UPLOAD_DIALOG_TEXTS.update : UPLOAD_DIALOG_TEXTS.upload}
          </button>
        </footer>
      </div>
    </div>
  );
}
