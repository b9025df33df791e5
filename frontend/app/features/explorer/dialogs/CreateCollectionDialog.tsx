import { useState } from "react";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Field } from "./Field.tsx";
import {
  FIELD_NAME_REQUIRED,
  MAX_TOP_LEVEL_FIELDS,
  fieldsOf,
  hasUnnamedField,
  newField,
  nextPropertyName,
  schemaOf,
  type SchemaEntry,
  type SchemaField,
} from "./schemaFields.ts";

export const CREATE_COLLECTION_TEXTS = {
  title: "Create Collection Schema",
  description: "Build your collection schema by adding fields and their properties",
  name: "Collection Name",
  namePlaceholder: "Enter collection name",
  addField: "Add Field",
  cancel: "Cancel",
  create: "Create Collection",
  creating: "Creating...",
  validation: "Validation Error",
  nameRequired: "Collection name is required",
} as const;

export interface CreateCollectionDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Creates the collection; a rejection keeps the dialog open. */
  onSave: (name: string, schema: Record<string, SchemaEntry>) => Promise<void>;
  initialSchema?: Record<string, Partial<SchemaEntry>>;
}

export function CreateCollectionDialog(props: CreateCollectionDialogProps) {
  // a fresh form at every opening
  return props.open ? <CreateCollectionForm {...props} /> : <Dialog open={false} />;
}

function CreateCollectionForm({ open, onOpenChange, onSave, initialSchema }: CreateCollectionDialogProps) {
  const [name, setName] = useState("");
  const [fields, setFields] = useState<SchemaField[]>(() => fieldsOf(initialSchema));
  const [saving, setSaving] = useState(false);

  const invalid = (description: string) => toast({ title: CREATE_COLLECTION_TEXTS.validation, description, variant: "destructive" });

  const save = async () => {
    const trimmed = name.trim();
    if (!trimmed) return invalid(CREATE_COLLECTION_TEXTS.nameRequired);
    if (hasUnnamedField(fields)) return invalid(FIELD_NAME_REQUIRED);
    setSaving(true);
    try {
      await onSave(trimmed, schemaOf(fields));
      onOpenChange(false);
    } catch (error) {
      toast({ title: "Error", description: error instanceof Error ? error.message : String(error), variant: "destructive" });
    } finally {
      setSaving(false);
    }
  };

  const topLevel = Object.fromEntries(fields.map((f) => [f.id, f]));
  return (
    <Dialog open={open} onOpenChange={(next) => !saving && onOpenChange(next)}>
      <DialogContent guarded={saving}>
        <DialogHeader>
          <DialogTitle>{CREATE_COLLECTION_TEXTS.title}</DialogTitle>
          <DialogDescription>{CREATE_COLLECTION_TEXTS.description}</DialogDescription>
        </DialogHeader>
        <label className="tw-form-row">
          <span>{CREATE_COLLECTION_TEXTS.name}</span>
          <Input
            aria-label={CREATE_COLLECTION_TEXTS.name}
            placeholder={CREATE_COLLECTION_TEXTS.namePlaceholder}
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <div className="tw-schema-fields">
          {fields.map((field) => (
            <Field
              key={field.id}
              field={field}
              nested={false}
              siblingNames={fields.filter((f) => f.id !== field.id).map((f) => f.name)}
              onChange={(next) => setFields(fields.map((f) => (f.id === next.id ? next : f)))}
              onRemove={() => setFields(fields.filter((f) => f.id !== field.id))}
            />
          ))}
        </div>
        {fields.length < MAX_TOP_LEVEL_FIELDS ? (
          <Button variant="outline" onClick={() => setFields([...fields, newField(nextPropertyName(topLevel))])}>
            {CREATE_COLLECTION_TEXTS.addField}
          </Button>
        ) : null}
        <DialogFooter>
          <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
            {CREATE_COLLECTION_TEXTS.cancel}
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            {saving ? CREATE_COLLECTION_TEXTS.creating : CREATE_COLLECTION_TEXTS.create}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
