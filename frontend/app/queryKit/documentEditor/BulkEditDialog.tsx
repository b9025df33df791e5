import { useState } from "react";
import { toast } from "../../shared/toast/toastCenter.ts";
import { useCollectionStore } from "../../state/collectionStore.ts";
import { Alert } from "../../shared/ui/Alert.tsx";
import { Badge } from "../../shared/ui/Badge.tsx";
import { Button } from "../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../shared/ui/Dialog.tsx";
import { Textarea } from "../../shared/ui/Textarea.tsx";
import { BULK_EDIT_TEXTS, editEntry, entriesOf, planSave, plural, type BulkEditEntry } from "./bulkEdit.ts";

export const BULK_EDIT_LABELS = {
  accessibleTitle: "Bulk Edit Documents",
  description: (database: string, collection: string) => `Edit multiple MongoDB documents in ${database}.${collection}`,
  title: (n: number, database: string, collection: string) => `Bulk Edit ${n} Document${n === 1 ? "" : "s"} - ${database}.${collection}`,
  changed: (n: number) => `${n} changed`,
  errors: (n: number) => plural(n, "error"),
  expandAll: "Expand All",
  collapseAll: "Collapse All",
  resetAll: "Reset All",
  reset: "Reset",
  modified: "Modified",
  error: "Error",
  document: (i: number) => `Document #${i}`,
  cancel: "Cancel",
  save: (n: number) => (n === 0 ? "Save Changes" : `Save ${n} Change${n === 1 ? "" : "s"}`),
  saving: "Saving...",
} as const;

export const BULK_EDITOR_HEIGHT_PX = 200;

export interface BulkEditDialogProps {
  isOpen: boolean;
  onClose: () => void;
  documents: unknown[];
  connectionId: string;
  database: string;
  collection: string;
  onSuccess?: () => void;
}

export function BulkEditDialog(props: BulkEditDialogProps) {
  if (!props.isOpen) return null;
  return <BulkEditBody {...props} />;
}

function BulkEditBody({ onClose, documents, connectionId, database, collection, onSuccess }: BulkEditDialogProps) {
  const [entries, setEntries] = useState<BulkEditEntry[]>(() => entriesOf(documents));
  const [expanded, setExpanded] = useState<ReadonlySet<number>>(new Set());
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const changed = entries.filter((entry) => entry.hasChanges).length;
  const broken = entries.filter((entry) => entry.parseError !== null).length;

  const update = (index: number, next: BulkEditEntry) => setEntries((all) => all.map((entry, i) => (i === index ? next : entry)));
  const toggle = (index: number) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(index)) next.delete(index);
      else next.add(index);
      return next;
    });

  const save = async () => {
    const plan = planSave(entries);
    if (plan.kind === "none") {
      toast({ title: BULK_EDIT_TEXTS.noChanges, description: BULK_EDIT_TEXTS.noChangesDescription });
      return;
    }
    if (plan.kind === "errors") {
      setMessage(plan.message);
      return;
    }
    setSaving(true);
    setMessage(null);
    try {
      const result = await useCollectionStore.getState().batchUpdateDocuments({ connectionId, dbName: database, collectionName: collection, updates: plan.updates });
      if (result.modifiedCount > 0) onSuccess?.();
      if (result.errors.length > 0) {
        setMessage(BULK_EDIT_TEXTS.completedWithErrors(result.errors.length, result.modifiedCount, plan.updates.length));
        return;
      }
      toast({ title: BULK_EDIT_TEXTS.success, description: BULK_EDIT_TEXTS.updated(result.modifiedCount) });
      onClose();
    } catch (failure) {
      setMessage((failure as Error).message || BULK_EDIT_TEXTS.failed);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open onOpenChange={(open) => !open && !saving && onClose()}>
      <DialogContent data-testid="bulk-edit-dialog" aria-label={BULK_EDIT_LABELS.accessibleTitle}>
        <DialogHeader>
          <DialogTitle>{BULK_EDIT_LABELS.title(documents.length, database, collection)}</DialogTitle>
          <DialogDescription>{BULK_EDIT_LABELS.description(database, collection)}</DialogDescription>
        </DialogHeader>
        <div className="tw-bulk-edit__bar">
          <span data-testid="bulk-edit-changed">{BULK_EDIT_LABELS.changed(changed)}</span> <span data-testid="bulk-edit-errors">{BULK_EDIT_LABELS.errors(broken)}</span>{" "}
          <Button size="sm" variant="outline" onClick={() => setExpanded(new Set(entries.map((_, i) => i)))}>
            {BULK_EDIT_LABELS.expandAll}
          </Button>
          <Button size="sm" variant="outline" onClick={() => setExpanded(new Set())}>
            {BULK_EDIT_LABELS.collapseAll}
          </Button>
          <Button size="sm" variant="outline" onClick={() => setEntries((all) => all.map((entry) => editEntry(entry, entry.originalContent)))}>
            {BULK_EDIT_LABELS.resetAll}
          </Button>
        </div>
        {message ? <Alert variant="destructive">{message}</Alert> : null}
        <div style={{ maxHeight: "60vh", overflow: "auto" }}>
          {entries.map((entry, index) => (
            <section key={entry.id + index} data-testid={`bulk-edit-entry-${index}`}>
              <header style={{ display: "flex", gap: 8, alignItems: "center" }}>
                <button type="button" aria-expanded={expanded.has(index)} onClick={() => toggle(index)}>
                  {BULK_EDIT_LABELS.document(index + 1)}
                </button>
                <code>{entry.id}</code>
                {entry.hasChanges ? <Badge variant="info">{BULK_EDIT_LABELS.modified}</Badge> : null}
                {entry.parseError ? <Badge variant="destructive">{BULK_EDIT_LABELS.error}</Badge> : null}
                {entry.hasChanges ? (
                  <Button size="sm" variant="ghost" onClick={() => update(index, editEntry(entry, entry.originalContent))}>
                    {BULK_EDIT_LABELS.reset}
                  </Button>
                ) : null}
              </header>
              {expanded.has(index) ? (
                <>
                  <Textarea
                    aria-label={BULK_EDIT_LABELS.document(index + 1)}
                    spellCheck={false}
                    style={{ height: BULK_EDITOR_HEIGHT_PX, width: "100%", fontFamily: "var(--tw-mono)" }}
                    value={entry.editedContent}
                    onChange={(event) => update(index, editEntry(entry, event.target.value))}
                  />
                  {entry.parseError ? <p role="alert">{entry.parseError}</p> : null}
                </>
              ) : null}
            </section>
          ))}
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={saving} onClick={onClose}>
            {BULK_EDIT_LABELS.cancel}
          </Button>
          <Button disabled={saving || changed === 0 || broken > 0} onClick={() => void save()}>
            {saving ? BULK_EDIT_LABELS.saving : BULK_EDIT_LABELS.save(changed)}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
