import { useCallback, useEffect, useRef, useState } from "react";
import { isApiRequestError } from "../../../../shared/cloud/errors.ts";
import { announce } from "../announce.ts";
import { settingsNavGuard } from "../settingsNavGuard.ts";
import { SAVED_FLASH_MS, settingsErrorText } from "./errorText.ts";

export interface SettingsFormOptions<V extends Record<string, string>> {
  source: string;
  baseline: V;
  fieldIds: Record<keyof V, string>;
  validate: (draft: V) => Partial<Record<keyof V, string | undefined>>;
  save: (draft: V) => Promise<V>;
  /** Service field names that belong to form fields. */
  serverFields?: Record<string, keyof V>;
  savedMessage: string;
}

export const FORM_TEXTS = {
  fixOne: "Fix the highlighted field before saving.",
  fixMany: (n: number) => `Fix ${n} highlighted fields before saving.`,
  saveFailed: "Couldn't save your changes.",
} as const;

export function useSettingsForm<V extends Record<string, string>>(options: SettingsFormOptions<V>) {
  const [baseline, setBaseline] = useState(options.baseline);
  const [draft, setDraft] = useState(options.baseline);
  const [touched, setTouched] = useState<Set<keyof V>>(new Set());
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<keyof V, string | undefined>>>({});
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [justSaved, setJustSaved] = useState(false);
  const optionsRef = useRef(options);
  useEffect(() => {
    optionsRef.current = options;
  });

  // A new baseline from outside reaches the fields the user has not touched.
  const incoming = JSON.stringify(options.baseline);
  const lastIncoming = useRef(incoming);
  useEffect(() => {
    if (incoming === lastIncoming.current) return;
    lastIncoming.current = incoming;
    const next = JSON.parse(incoming) as V;
    setBaseline(next);
    setDraft((current) => {
      const merged = { ...next };
      for (const key of touched) merged[key] = current[key];
      return merged;
    });
  }, [incoming, touched]);

  const dirty = (Object.keys(draft) as (keyof V)[]).some((key) => draft[key] !== baseline[key]);

  const discard = useCallback(() => {
    setDraft(baseline);
    setTouched(new Set());
    setFieldErrors({});
    setSaveError(null);
  }, [baseline]);

  useEffect(() => {
    const guard = settingsNavGuard();
    guard.setDirty(options.source, dirty ? discard : null);
    return () => settingsNavGuard().setDirty(options.source, null);
  }, [dirty, discard, options.source]);

  useEffect(() => {
    if (!justSaved) return;
    const timer = setTimeout(() => setJustSaved(false), SAVED_FLASH_MS);
    return () => clearTimeout(timer);
  }, [justSaved]);

  const setField = useCallback((key: keyof V, value: string) => {
    setDraft((current) => ({ ...current, [key]: value }));
    setTouched((current) => new Set(current).add(key));
    setFieldErrors((current) => ({ ...current, [key]: undefined }));
    setSaveError(null);
    setJustSaved(false);
  }, []);

  const submit = useCallback(async () => {
    if (saving) return;
    const focus = (key: keyof V) => document.getElementById(optionsRef.current.fieldIds[key])?.focus();
    const { validate, save, serverFields, savedMessage } = optionsRef.current;
    const errors = validate(draft);
    const failing = (Object.keys(draft) as (keyof V)[]).filter((key) => errors[key]);
    if (failing.length > 0) {
      setFieldErrors(errors);
      announce(failing.length === 1 ? FORM_TEXTS.fixOne : FORM_TEXTS.fixMany(failing.length), "assertive");
      focus(failing[0]!);
      return;
    }
    setSaving(true);
    try {
      const saved = await save(draft);
      setBaseline(saved);
      setDraft(saved);
      setTouched(new Set());
      announce(savedMessage);
      setJustSaved(true);
    } catch (failure) {
      const message = settingsErrorText(failure, FORM_TEXTS.saveFailed);
      const field = isApiRequestError(failure) && failure.field ? serverFields?.[failure.field] : undefined;
      if (field !== undefined) {
        setFieldErrors({ [field]: message } as Partial<Record<keyof V, string | undefined>>);
        focus(field);
      } else setSaveError(message);
      announce(message, "assertive");
    } finally {
      setSaving(false);
    }
  }, [draft, saving]);

  return { draft, setField, fieldErrors, saveError, saving, dirty, justSaved, submit, discard };
}
