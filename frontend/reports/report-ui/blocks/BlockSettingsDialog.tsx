import { useState, type ReactNode } from "react";
import { Button } from "../../../app/shared/ui/Button.tsx";
import { Textarea } from "../../../app/shared/ui/Textarea.tsx";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "../../../app/shared/ui/Dialog.tsx";

export const SETTINGS_CANCEL = "Cancel";

// The frame of every block's settings: key presses stay inside it, so the
// canvas never moves a block while the user types.
export function BlockSettingsDialog({
  open,
  onOpenChange,
  title,
  description,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description: string;
  children: ReactNode;
}) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="rb-settings" onKeyDown={(event) => event.stopPropagation()}>
        <DialogTitle>{title}</DialogTitle>
        <DialogDescription>{description}</DialogDescription>
        <div className="rb-settings__fields">{children}</div>
      </DialogContent>
    </Dialog>
  );
}

export function SettingsField({ label, htmlFor, children }: { label: string; htmlFor: string; children: ReactNode }) {
  return (
    <div className="rb-field">
      <label htmlFor={htmlFor}>{label}</label>
      {children}
    </div>
  );
}

/** "Cancel" and the dialog's apply button; only the apply button stores the draft. */
export function SettingsButtons({ applyLabel, onCancel, onApply, size }: { applyLabel: string; onCancel: () => void; onApply: () => void; size?: "sm" }) {
  return (
    <div className="rb-settings__buttons">
      <Button variant="outline" size={size ?? "default"} onClick={onCancel}>
        {SETTINGS_CANCEL}
      </Button>
      <Button size={size ?? "default"} onClick={onApply}>
        {applyLabel}
      </Button>
    </div>
  );
}

/** The open state of a settings dialog with a draft that only its apply button stores. */
export function useSettingsDraft(saved: string) {
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState(saved);
  return {
    open,
    setOpen,
    draft,
    setDraft,
    openWithSaved: () => {
      setDraft(saved);
      setOpen(true);
    },
  };
}

export type SettingsDraft = ReturnType<typeof useSettingsDraft>;

export const QUERY_FIELD_LABEL = "DuckDB Query";

/** The query of a block's settings, held as a draft until the apply button. */
export function QueryDraftField({ id, placeholder, hint, settings }: { id: string; placeholder: string; hint?: string; settings: SettingsDraft }) {
  return (
    <SettingsField label={QUERY_FIELD_LABEL} htmlFor={id}>
      <Textarea id={id} rows={4} placeholder={placeholder} value={settings.draft} onChange={(event) => settings.setDraft(event.target.value)} />
      {hint ? <p className="rb-muted">{hint}</p> : null}
    </SettingsField>
  );
}

export function DraftButtons({ settings, applyLabel, onApply }: { settings: SettingsDraft; applyLabel: string; onApply: (draft: string) => void }) {
  return (
    <SettingsButtons
      applyLabel={applyLabel}
      onCancel={() => settings.setOpen(false)}
      onApply={() => {
        onApply(settings.draft);
        settings.setOpen(false);
      }}
    />
  );
}
