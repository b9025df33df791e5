import { useId, useState } from "react";
import { accountSecurityService } from "../../account/api/accountServices.ts";
import { dropReauthCache } from "../../account/api/reauth.ts";
import { applySession } from "../../../../shared/cloud/client.ts";
import { isApiRequestError } from "../../../../shared/cloud/errors.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../../shared/ui/Dialog.tsx";
import { PasswordInput } from "../../../../shared/ui/PasswordInput.tsx";
import { announce } from "../announce.ts";
import { Callout } from "../kit/Callout.tsx";
import { checkPasswordChange, PASSWORD_TEXTS, type PasswordDraft } from "./passwordRules.ts";
import { StrengthMeter } from "./StrengthMeter.tsx";

const EMPTY: PasswordDraft = { current: "", next: "", confirm: "" };

export function PasswordDialog({ open, onOpenChange, onChanged }: { open: boolean; onOpenChange: (open: boolean) => void; onChanged: (at: Date) => void }) {
  const [draft, setDraft] = useState(EMPTY);
  const [errors, setErrors] = useState<Partial<Record<keyof PasswordDraft | "other", string | undefined>>>({});
  const [sending, setSending] = useState(false);
  const ids = { current: useId(), next: useId(), confirm: useId() };

  const close = (next: boolean) => {
    if (sending) return;
    if (!next) {
      setDraft(EMPTY);
      setErrors({});
    }
    onOpenChange(next);
  };
  const set = (field: keyof PasswordDraft, value: string) => {
    setDraft((current) => ({ ...current, [field]: value }));
    setErrors((current) => ({ ...current, [field]: undefined, other: undefined }));
  };

  const submit = async () => {
    const found = checkPasswordChange(draft);
    const first = (["current", "next", "confirm"] as const).find((field) => found[field]);
    if (first) {
      setErrors(found);
      document.getElementById(ids[first])?.focus();
      announce("Fix the highlighted fields to change your password.", "assertive");
      return;
    }
    setSending(true);
    try {
      const reply = await accountSecurityService.changePassword(draft.current, draft.next);
      await applySession(reply);
      dropReauthCache();
      announce("Password changed. Your other sessions were signed out.");
      setSending(false);
      onChanged(new Date());
      setDraft(EMPTY);
      setErrors({});
      onOpenChange(false);
    } catch (error) {
      setSending(false);
      const message = error instanceof Error ? error.message : String(error);
      if (isApiRequestError(error) && error.code === "INVALID_CREDENTIALS") setErrors({ current: "Your current password is incorrect." });
      else if (isApiRequestError(error) && (error.code === "PASSWORD_POLICY" || error.code === "PASSWORD_UNCHANGED")) setErrors({ next: message });
      else setErrors({ other: message });
      announce(isApiRequestError(error) && error.code === "INVALID_CREDENTIALS" ? "Your current password is incorrect." : message, "assertive");
    }
  };

  const mismatch = draft.confirm !== "" && draft.confirm !== draft.next ? PASSWORD_TEXTS.notYet : undefined;
  return (
    <Dialog open={open} onOpenChange={close}>
      <DialogContent data-testid="password-dialog" guarded={sending}>
        <DialogHeader>
          <DialogTitle>Change password</DialogTitle>
          <DialogDescription>All other sessions will be signed out; you stay signed in here.</DialogDescription>
        </DialogHeader>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <label htmlFor={ids.current}>Current password</label>
          <PasswordInput id={ids.current} autoComplete="current-password" value={draft.current} onChange={(event) => set("current", event.target.value)} />
          {errors.current ? <p className="tw-field-error" role="alert">{errors.current}</p> : null}
          <label htmlFor={ids.next}>New password</label>
          <PasswordInput id={ids.next} autoComplete="new-password" value={draft.next} onChange={(event) => set("next", event.target.value)} />
          <p className="tw-settings-row__hint">8–128 characters. A longer passphrase is easier to remember and harder to guess.</p>
          <StrengthMeter password={draft.next} />
          {errors.next ? <p className="tw-field-error" role="alert">{errors.next}</p> : null}
          <label htmlFor={ids.confirm}>Confirm new password</label>
          <PasswordInput id={ids.confirm} autoComplete="new-password" value={draft.confirm} onChange={(event) => set("confirm", event.target.value)} />
          {errors.confirm || mismatch ? <p className="tw-field-error" role="alert">{errors.confirm ?? mismatch}</p> : null}
          {errors.other ? <Callout tone="danger">{errors.other}</Callout> : null}
          <DialogFooter>
            <Button type="button" variant="outline" disabled={sending} onClick={() => close(false)}>
              Cancel
            </Button>
            <Button type="submit" disabled={sending}>
              {sending ? "Changing…" : "Change password"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
