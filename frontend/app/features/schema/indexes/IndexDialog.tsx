import { useState } from "react";
import { errorMessageOf } from "../../../shared/localBackend/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import type { IndexInfo, IndexKeyKind, IndexSpec } from "../stores/indexManagementStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Checkbox } from "../../../shared/ui/Checkbox.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Label } from "../../../shared/ui/Label.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { buildIndexSpec, emptyIndexForm, formOfIndex, kindChoices, type IndexForm } from "./indexForm.ts";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

export const INDEX_DIALOG_TEXTS = {
  createTitle: "Create Index",
  editTitle: "Edit Index",
  fields: "Index Fields",
  fieldName: "Field name",
  addField: "Add Field",
  name: "Index Name (Optional)",
  namePlaceholder: "Custom index name",
  unique: "Unique Index",
  sparse: "Sparse Index",
  background: "Build in Background",
  ttl: "TTL (Optional)",
  ttlPlaceholder: "Expire after seconds",
  cancel: "Cancel",
  create: "Create Index",
  update: "Update Index",
  created: "Index created successfully",
  updated: "Index updated successfully",
} as const;

export const fieldLabel = (i: number) => `Index field ${i}`;
export const kindLabel = (i: number) => `Type or direction for index field ${i}`;
export const removeLabel = (i: number) => `Remove index field ${i}`;

const kindOf = (value: string): IndexKeyKind => (value === "1" ? 1 : value === "-1" ? -1 : (value as IndexKeyKind));

export interface IndexDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The index being edited; absent to create one. */
  editing: IndexInfo | null;
  /** Saves the index definition; in edit mode the old index is replaced. Rejects with the failure. */
  onSave: (spec: IndexSpec) => Promise<void>;
}

export function IndexDialog(props: IndexDialogProps) {
  // Mounted per opening, so each opening starts from the index or from an empty form.
  return props.open ? <IndexDialogForm {...props} /> : <Dialog open={false} />;
}

function IndexDialogForm({ open, onOpenChange, editing, onSave }: IndexDialogProps) {
  const [form, setForm] = useState<IndexForm>(() => (editing ? formOfIndex(editing) : emptyIndexForm()));
  const [saving, setSaving] = useState(false);
  const update = (change: Partial<IndexForm>) => setForm((previous) => ({ ...previous, ...change }));
  const updateRow = (at: number, change: Partial<IndexForm["rows"][number]>) =>
    update({ rows: form.rows.map((row, i) => (i === at ? { ...row, ...change } : row)) });

  const save = async () => {
    const built = buildIndexSpec(form);
    if ("error" in built) {
      toast({ title: "Error", description: built.error, variant: "destructive" });
      return;
    }
    setSaving(true);
    try {
      await onSave(built.spec);
      toast({ title: "Success", description: editing ? INDEX_DIALOG_TEXTS.updated : INDEX_DIALOG_TEXTS.created });
      setForm(emptyIndexForm());
      onOpenChange(false);
    } catch (error) {
      toast({ title: "Error", description: errorMessageOf(error), variant: "destructive" });
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !saving && onOpenChange(next)}>
      <DialogContent className="tw-index-dialog">
        <DialogHeader>
          <DialogTitle>{editing ? INDEX_DIALOG_TEXTS.editTitle : INDEX_DIALOG_TEXTS.createTitle}</DialogTitle>
        </DialogHeader>
        <fieldset className="tw-index-dialog__fields">
          <legend>{INDEX_DIALOG_TEXTS.fields}</legend>
          {form.rows.map((row, i) => (
            <div key={i} className="tw-index-dialog__row">
              <Input
                aria-label={fieldLabel(i + 1)}
                placeholder={INDEX_DIALOG_TEXTS.fieldName}
                value={row.field}
                onChange={(e) => updateRow(i, { field: e.target.value })}
              />
              <select aria-label={kindLabel(i + 1)} value={String(row.kind)} onChange={(e) => updateRow(i, { kind: kindOf(e.target.value) })}>
                {kindChoices(row.kind).map((kind) => (
                  <option key={String(kind.value)} value={String(kind.value)}>
                    {kind.label}
                  </option>
                ))}
              </select>
              {form.rows.length > 1 ? (
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={removeLabel(i + 1)}
                  onClick={() => update({ rows: form.rows.filter((_, at) => at !== i) })}
                >
                  <CloseIcon />
                </Button>
              ) : null}
            </div>
          ))}
          <Button variant="outline" size="sm" onClick={() => update({ rows: [...form.rows, { field: "", kind: 1 }] })}>
            {INDEX_DIALOG_TEXTS.addField}
          </Button>
        </fieldset>
        <Label htmlFor="tw-index-name">{INDEX_DIALOG_TEXTS.name}</Label>
        <Input
          id="tw-index-name"
          aria-label={INDEX_DIALOG_TEXTS.name}
          placeholder={INDEX_DIALOG_TEXTS.namePlaceholder}
          value={form.name}
          onChange={(e) => update({ name: e.target.value })}
        />
        {(["unique", "sparse", "background"] as const).map((flag) => (
          <label key={flag} className="tw-index-dialog__flag">
            <Checkbox checked={form[flag]} onCheckedChange={(checked) => update({ [flag]: checked === true })} aria-label={INDEX_DIALOG_TEXTS[flag]} />
            {INDEX_DIALOG_TEXTS[flag]}
          </label>
        ))}
        <Label htmlFor="tw-index-ttl">{INDEX_DIALOG_TEXTS.ttl}</Label>
        <Input
          id="tw-index-ttl"
          type="number"
          min={0}
          aria-label={INDEX_DIALOG_TEXTS.ttl}
          placeholder={INDEX_DIALOG_TEXTS.ttlPlaceholder}
          value={form.ttl}
          onChange={(e) => update({ ttl: e.target.value })}
        />
        <DialogFooter>
          <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
            {INDEX_DIALOG_TEXTS.cancel}
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            {saving ? <Spinner size="sm" /> : null}
            {editing ? INDEX_DIALOG_TEXTS.update : INDEX_DIALOG_TEXTS.create}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
