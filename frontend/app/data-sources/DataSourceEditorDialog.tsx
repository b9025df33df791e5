import { useState } from "react";
import { Button } from "../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../shared/ui/Dialog.tsx";
import { Input } from "../shared/ui/Input.tsx";
import { Textarea } from "../shared/ui/Textarea.tsx";
import { toast } from "../shared/toast/toastCenter.ts";
import { dataSourceService, type DataSourceRecord } from "../shared/dataSources/dataSourceService.ts";

export const EDITOR_TEXTS = {
  title: "Edit data source",
  text: "Rename or update the description. The query and schema stay as-is.",
  nameRequired: "Name required",
  updated: "Data source updated",
  failed: "Failed to update",
  updateFile: "Update file",
  save: "Save",
} as const;

export interface DataSourceEditorDialogProps {
  source: DataSourceRecord | null;
  onOpenChange: (open: boolean) => void;
  onSaved: (record: DataSourceRecord) => void;
  onUpdateFile: (record: DataSourceRecord) => void;
}

export function DataSourceEditorDialog({ source, onOpenChange, onSaved, onUpdateFile }: DataSourceEditorDialogProps) {
  // The page mounts a fresh dialog for each record (keyed by its id).
  const [name, setName] = useState(source?.name ?? "");
  const [description, setDescription] = useState(source?.description ?? "");
  const [busy, setBusy] = useState(false);

  const save = async () => {
    if (!source) return;
    const trimmed = name.trim();
    if (trimmed === "") {
      toast({ title: EDITOR_TEXTS.nameRequired, variant: "destructive" });
      return;
    }
    setBusy(true);
    try {
      const record = await dataSourceService.update(source.id, { name: trimmed, description: description.trim() });
      onSaved(record);
      toast({ title: EDITOR_TEXTS.updated });
      onOpenChange(false);
    } catch (error) {
      toast({ title: EDITOR_TEXTS.failed, description: error instanceof Error ? error.message : String(error), variant: "destructive" });
    } finally {
      setBusy(false);
    }
  };

  const origin = source
    ? [`Connection ${source.connection_id ?? ""}`, source.database_name ?? "", ...(source.collection_name ? [source.collection_name] : [])].join(" \u00b7 ")
    : "";
  return (
    <Dialog open={source !== null} onOpenChange={onOpenChange}>
      <DialogContent data-testid="data-source-editor">
        <DialogHeader>
          <DialogTitle>{EDITOR_TEXTS.title}</DialogTitle>
          <DialogDescription>{EDITOR_TEXTS.text}</DialogDescription>
        </DialogHeader>
        <label>
          Name
          <Input value={name} maxLength={120} onChange={(e) => setName(e.target.value)} />
        </label>
        <label>
          Description
          <Textarea rows={4} value={description} onChange={(e) => setDescription(e.target.value)} />
        </label>
        <p>{origin}</p>
        <DialogFooter>
          {source?.source_type === "upload" ? (
            <Button variant="outline" onClick={() => onUpdateFile(source)}>
              {EDITOR_TEXTS.updateFile}
            </Button>
          ) : null}
          <Button disabled={busy} onClick={() => void save()}>
            {EDITOR_TEXTS.save}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
