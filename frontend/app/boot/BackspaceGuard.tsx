import { useEffect } from "react";
import { isDesktopApp } from "../shared/native/index.ts";

const TEXT_INPUT_TYPES = new Set([
  "text",
  "password",
  "search",
  "email",
  "url",
  "tel",
  "number",
  "date",
  "datetime-local",
  "month",
  "time",
  "week",
]);

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("textarea")) return true;
  if (target.closest('[contenteditable="true"]')) return true;
  const input = target.closest("input");
  return input !== null && TEXT_INPUT_TYPES.has(input.type.toLowerCase());
}

/** Backspace outside a text field must never make the web view go back. */
export function BackspaceGuard() {
  useEffect(() => {
    if (!isDesktopApp()) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Backspace" || event.metaKey || event.ctrlKey || event.altKey) return;
      if (!isEditableTarget(event.target)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  return null;
}
