import { useEffect } from "react";
import { Button } from "../../../../shared/ui/Button.tsx";

export const SAVE_BAR_TEXTS = {
  unsaved: "You have unsaved changes.",
  keys: " Press ⌘S / Ctrl+S to save or Esc to discard.",
  saved: "Changes saved",
} as const;

const isMac = () => typeof navigator !== "undefined" && /mac/i.test(navigator.platform);

export function SaveBar({ dirty, saving, error, save, discard, justSaved, wide = true }: { dirty: boolean; saving: boolean; error: string | null; save: () => void; discard: () => void; justSaved: boolean; wide?: boolean }) {
  useEffect(() => {
    if (!dirty) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() === "s" && (isMac() ? event.metaKey : event.ctrlKey)) {
        event.preventDefault();
        save();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [dirty, save]);

  if (justSaved && !dirty) return <div className="tw-save-bar" role="status">{SAVE_BAR_TEXTS.saved}</div>;
  if (!dirty && !error) return null;
  return (
    <div className="tw-save-bar" role="region" aria-label="Unsaved changes">
      <span>{error ?? SAVE_BAR_TEXTS.unsaved + (wide ? SAVE_BAR_TEXTS.keys : "")}</span>
      <Button variant="outline" disabled={saving} onClick={discard}>
        Discard
      </Button>
      <Button disabled={saving} onClick={save}>
        {saving ? "Saving…" : "Save changes"}
      </Button>
    </div>
  );
}
