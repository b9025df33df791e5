import { useState } from "react";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Checkbox } from "../../../shared/ui/Checkbox.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import {
  FIELD_TYPE_CHOICES,
  duplicateFieldMessage,
  newField,
  nextPropertyName,
  type FieldType,
  type SchemaField,
} from "./schemaFields.ts";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

export const FIELD_TEXTS = {
  name: "Field Name",
  namePlaceholder: "Field name",
  type: "Type",
  description: "Description",
  required: "Required",
  remove: "Delete field",
  addProperty: "Add Property",
  addItem: "Add Array Item Type",
  validation: "Validation Error",
} as const;

export interface FieldProps {
  field: SchemaField;
  /** The names of the other fields at the same level, for the duplicate check. */
  siblingNames: readonly string[];
  nested: boolean;
  onChange: (field: SchemaField) => void;
  onRemove?: () => void;
}

/** One field's editor; objects list their properties below it, arrays their item field. */
export function Field({ field, siblingNames, nested, onChange, onRemove }: FieldProps) {
  const [draftName, setDraftName] = useState(field.name);
  const properties = Object.values(field.properties ?? {});

  const commitName = () => {
    const name = draftName.trim();
    if (name === field.name) return;
    if (name && siblingNames.includes(name)) {
      toast({ title: FIELD_TEXTS.validation, description: duplicateFieldMessage(name, nested), variant: "destructive" });
      setDraftName(field.name);
      return;
    }
    onChange({ ...field, name });
  };

  const setType = (type: FieldType) => {
    const next: SchemaField = { ...field, type };
    if (type !== "object") delete next.properties;
    if (type !== "array") delete next.items;
    if (type === "object") next.properties = field.properties ?? {};
    onChange(next);
  };

  const changeProperty = (child: SchemaField) => onChange({ ...field, properties: { ...field.properties, [child.id]: child } });
  const removeProperty = (id: string) => {
    const rest = { ...field.properties };
    delete rest[id];
    onChange({ ...field, properties: rest });
  };

  return (
    <div className="tw-schema-field" data-testid="schema-field">
      <div className="tw-schema-field__row">
        <label>
          <span>{FIELD_TEXTS.name}</span>
          <Input
            aria-label={FIELD_TEXTS.name}
            placeholder={FIELD_TEXTS.namePlaceholder}
            value={draftName}
            onChange={(e) => setDraftName(e.target.value)}
            onBlur={commitName}
            onKeyDown={(e) => e.key === "Enter" && commitName()}
          />
        </label>
        <label>
          <span>{FIELD_TEXTS.type}</span>
          <select aria-label={FIELD_TEXTS.type} value={field.type} onChange={(e) => setType(e.target.value as FieldType)}>
            {FIELD_TYPE_CHOICES.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{FIELD_TEXTS.description}</span>
          <Input
            aria-label={FIELD_TEXTS.description}
            placeholder={FIELD_TEXTS.description}
            value={field.description}
            onChange={(e) => onChange({ ...field, description: e.target.value })}
          />
        </label>
        <label className="tw-schema-field__required">
          <Checkbox
            aria-label={FIELD_TEXTS.required}
            checked={field.required}
            onCheckedChange={(checked) => onChange({ ...field, required: checked === true })}
          />
          <span>{FIELD_TEXTS.required}</span>
        </label>
        {onRemove ? (
          <Button size="icon" variant="ghost" aria-label={FIELD_TEXTS.remove} onClick={onRemove}>
            <CloseIcon />
          </Button>
        ) : null}
      </div>
      {field.type === "object" ? (
        <div className="tw-schema-field__children">
          {properties.map((child) => (
            <Field
              key={child.id}
              field={child}
              nested
              siblingNames={properties.filter((p) => p.id !== child.id).map((p) => p.name)}
              onChange={changeProperty}
              onRemove={() => removeProperty(child.id)}
            />
          ))}
          <Button size="sm" variant="outline" onClick={() => changeProperty(newField(nextPropertyName(field.properties)))}>
            {FIELD_TEXTS.addProperty}
          </Button>
        </div>
      ) : null}
      {field.type === "array" ? (
        <div className="tw-schema-field__children">
          {field.items ? (
            <Field
              field={field.items}
              nested
              siblingNames={[]}
              onChange={(items) => onChange({ ...field, items })}
              onRemove={() => {
                const next = { ...field };
                delete next.items;
                onChange(next);
              }}
            />
          ) : (
            <Button size="sm" variant="outline" onClick={() => onChange({ ...field, items: newField("items") })}>
              {FIELD_TEXTS.addItem}
            </Button>
          )}
        </div>
      ) : null}
    </div>
  );
}
