// Pieces the role and user dialogs share.
import { useState, type ReactNode } from "react";
import { errorMessageOf } from "../../../shared/localBackend/index.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { ErrorBanner } from "./ErrorPanel.tsx";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

/** A role choice; a chosen name missing from the list is kept, first. */
export function RoleSelect(props: {
  label: string;
  value: string;
  names: readonly string[];
  placeholder: string;
  disabled: boolean;
  onChange: (role: string) => void;
}) {
  const { label, value, names, placeholder, disabled, onChange } = props;
  const choices = value && !names.includes(value) ? [value, ...names] : names;
  return (
    <select aria-label={label} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
      <option value="">{placeholder}</option>
      {choices.map((name) => (
        <option key={name} value={name}>
          {name}
        </option>
      ))}
    </select>
  );
}

export function RemoveRowButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <Button variant="ghost" size="sm" aria-label={label} onClick={onClick}>
      <CloseIcon />
    </Button>
  );
}

export function SaveFooter(props: { saving: boolean; editing: boolean; texts: { cancel: string; update: string; create: string }; onCancel: () => void; onSave: () => void }) {
  const { saving, editing, texts, onCancel, onSave } = props;
  return (
    <DialogFooter>
      <Button variant="outline" disabled={saving} onClick={onCancel}>
        {texts.cancel}
      </Button>
      <Button disabled={saving} onClick={onSave}>
        {editing ? texts.update : texts.create}
      </Button>
    </DialogFooter>
  );
}

/** A dialog's banner text and busy flag; `run` reports a thrown failure in the banner. */
export function useSaveState(saveFailed: string) {
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const run = async (validate: () => string | null, save: () => Promise<void>) => {
    const invalid = validate();
    setError(invalid);
    if (invalid) return;
    setSaving(true);
    try {
      await save();
    } catch (failure) {
      setError(errorMessageOf(failure) || saveFailed);
    } finally {
      setSaving(false);
    }
  };
  return { error, setError, saving, run };
}

export function RbacDialogFrame(props: {
  title: string;
  error: string | null;
  dismissLabel: string;
  saving: boolean;
  onDismiss: () => void;
  onClose: () => void;
  children: ReactNode;
}) {
  const { title, error, dismissLabel, saving, onDismiss, onClose, children } = props;
  return (
    <Dialog open onOpenChange={(open) => !open && !saving && onClose()}>
      <DialogContent className="tw-rbac__dialog">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        {error ? <ErrorBanner message={error} dismissLabel={dismissLabel} onDismiss={onDismiss} /> : null}
        {children}
      </DialogContent>
    </Dialog>
  );
}
