// Labelled form rows of the connection dialog, each with its error under it.
import { useId, useState, type ReactNode } from "react";
import { Input } from "../../../shared/ui/Input.tsx";
import { Label } from "../../../shared/ui/Label.tsx";
import { PasswordInput } from "../../../shared/ui/PasswordInput.tsx";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../../shared/ui/Select.tsx";
import { Switch } from "../../../shared/ui/Switch.tsx";
import { integerFromText, numberText, type NumberValue } from "../../../shared/connectionForm/connectionForm.ts";

function FieldError({ id, error }: { id: string; error: string | undefined }) {
  if (!error) return null;
  return (
    <p id={id} className="tw-field__error" role="alert">
      {error}
    </p>
  );
}

interface RowProps {
  label: string;
  error?: string | undefined;
  hint?: ReactNode;
  children: (ids: { id: string; errorId: string }) => ReactNode;
}

export function FieldRow({ label, error, hint, children }: RowProps) {
  const id = useId();
  const errorId = `${id}-error`;
  return (
    <div className="tw-field">
      <Label htmlFor={id}>{label}</Label>
      {children({ id, errorId })}
      {hint ? <p className="tw-field__hint">{hint}</p> : null}
      <FieldError id={errorId} error={error} />
    </div>
  );
}

interface TextFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  error?: string | undefined;
  disabled?: boolean;
  readOnly?: boolean;
  secret?: boolean;
}

export function TextField({ label, value, onChange, placeholder, error, disabled, readOnly, secret }: TextFieldProps) {
  return (
    <FieldRow label={label} error={error}>
      {({ id, errorId }) => {
        const common = {
          id,
          value,
          placeholder,
          disabled,
          readOnly,
          "aria-invalid": error ? true : undefined,
          "aria-describedby": error ? errorId : undefined,
          onChange: (event: { target: { value: string } }) => onChange(event.target.value),
        };
        return secret ? <PasswordInput autoComplete="off" {...common} /> : <Input autoComplete="off" spellCheck={false} {...common} />;
      }}
    </FieldRow>
  );
}

/** A number field that keeps what is typed and reports its integer part (blank: null, other text: NaN). */
export function NumberInput({
  value,
  onChange,
  ...props
}: { value: NumberValue; onChange: (value: NumberValue) => void; id?: string; placeholder?: string; "aria-label"?: string; "aria-invalid"?: boolean | undefined; disabled?: boolean | undefined }) {
  const [text, setText] = useState(numberText(value));
  // what was typed while it still means the value; the value itself once it was set from elsewhere
  const shown = Object.is(integerFromText(text), value) ? text : numberText(value);
  return (
    <Input
      inputMode="numeric"
      autoComplete="off"
      value={shown}
      onChange={(event) => {
        setText(event.target.value);
        onChange(integerFromText(event.target.value));
      }}
      {...props}
    />
  );
}

export function NumberField({
  label,
  value,
  onChange,
  error,
  placeholder,
}: {
  label: string;
  value: NumberValue;
  onChange: (value: NumberValue) => void;
  error?: string | undefined;
  placeholder?: string;
}) {
  return (
    <FieldRow label={label} error={error}>
      {({ id }) => <NumberInput id={id} value={value} onChange={onChange} aria-invalid={error ? true : undefined} {...(placeholder ? { placeholder } : {})} />}
    </FieldRow>
  );
}

export function SwitchField({
  label,
  checked,
  onChange,
  disabled,
}: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}) {
  const id = useId();
  return (
    <div className="tw-field tw-field--inline">
      <Switch id={id} checked={checked} onCheckedChange={onChange} aria-label={label} {...(disabled ? { disabled } : {})} />
      <Label htmlFor={id}>{label}</Label>
    </div>
  );
}

export interface Choice<T extends string> {
  value: T;
  label: string;
}

export function SelectField<T extends string>({
  label,
  value,
  choices,
  onChange,
  disabled,
}: {
  label: string;
  value: T;
  choices: readonly Choice<T>[];
  onChange: (value: T) => void;
  disabled?: boolean;
}) {
  return (
    <FieldRow label={label}>
      {({ id }) => (
        <Select value={value} onValueChange={(next) => onChange(next as T)} {...(disabled ? { disabled } : {})}>
          <SelectTrigger id={id} aria-label={label}>
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {choices.map((choice) => (
              <SelectItem key={choice.value} value={choice.value}>
                {choice.label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      )}
    </FieldRow>
  );
}
