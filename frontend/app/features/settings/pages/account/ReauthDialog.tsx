import { useEffect, useId, useState } from "react";
import { isApiRequestError } from "../../../../shared/cloud/errors.ts";
import { cancelReauth, confirmReauth, useReauthStore } from "../../account/api/reauth.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../../shared/ui/Dialog.tsx";
import { PasswordInput } from "../../../../shared/ui/PasswordInput.tsx";
import { Input } from "../../../../shared/ui/Input.tsx";
import { announce } from "../announce.ts";
import { Callout } from "../kit/Callout.tsx";

export const REAUTH_DIALOG_TEXTS = {
  title: "Confirm it’s you",
  noPassword: "Enter your password.",
  noCode: "Enter a code from your authenticator app or a backup code.",
  wrongPassword: "That password is incorrect.",
  wrongCode: "That code is incorrect or has already been used.",
  codeNeeded: "Two-factor authentication is on. Enter a code to continue.",
  codeHint: "6-digit code from your authenticator app, or one of your backup codes (XXXX-XXXX). A backup code can be used once.",
} as const;

export function ReauthDialog() {
  const open = useReauthStore((s) => s.open);
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [showCode, setShowCode] = useState(false);
  const [errors, setErrors] = useState<{ password?: string; code?: string; other?: string }>({});
  const [sending, setSending] = useState(false);
  const passwordId = useId();
  const codeId = useId();

  // Each new request starts from empty fields.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setPassword("");
    setCode("");
    setErrors({});
    setShowCode(!!open?.twoFactorEnabled);
  }, [open]);

  const submit = async () => {
    if (password === "") {
      setErrors({ password: REAUTH_DIALOG_TEXTS.noPassword });
      document.getElementById(passwordId)?.focus();
      return;
    }
    if (showCode && code.trim() === "") {
      setErrors({ code: REAUTH_DIALOG_TEXTS.noCode });
      document.getElementById(codeId)?.focus();
      return;
    }
    setSending(true);
    try {
      await confirmReauth(password, showCode ? code.trim() : undefined);
      announce("Confirmed");
    } catch (error) {
      let message: string;
      if (isApiRequestError(error) && error.code === "INVALID_CREDENTIALS") {
        message = REAUTH_DIALOG_TEXTS.wrongPassword;
        setErrors({ password: message });
      } else if (isApiRequestError(error) && error.code === "INVALID_CODE") {
        message = showCode ? REAUTH_DIALOG_TEXTS.wrongCode : REAUTH_DIALOG_TEXTS.codeNeeded;
        setShowCode(true);
        setErrors({ code: message });
      } else {
        message = error instanceof Error ? error.message : String(error);
        setErrors({ other: message });
      }
      announce(message, "assertive");
    } finally {
      setSending(false);
    }
  };

  return (
    <Dialog open={open !== null} onOpenChange={(next) => !next && !sending && cancelReauth()}>
      <DialogContent data-testid="reauth-dialog" onInteractOutside={(event) => event.preventDefault()} onEscapeKeyDown={(event) => sending && event.preventDefault()}>
        <DialogHeader>
          <DialogTitle>{open?.title ?? REAUTH_DIALOG_TEXTS.title}</DialogTitle>
          {open?.description ? <DialogDescription>{open.description}</DialogDescription> : null}
        </DialogHeader>
        {open?.notice ? <Callout tone="info">{open.notice}</Callout> : null}
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <label htmlFor={passwordId}>Password</label>
          <PasswordInput id={passwordId} value={password} autoComplete="current-password" onChange={(event) => setPassword(event.target.value)} />
          {errors.password ? <p className="tw-field-error" role="alert">{errors.password}</p> : null}
          {showCode ? (
            <>
              <label htmlFor={codeId}>Two-factor code</label>
              <Input id={codeId} value={code} maxLength={16} className="tw-mono" onChange={(event) => setCode(event.target.value)} />
              <p className="tw-settings-row__hint">{REAUTH_DIALOG_TEXTS.codeHint}</p>
              {errors.code ? <p className="tw-field-error" role="alert">{errors.code}</p> : null}
            </>
          ) : null}
          {errors.other ? <Callout tone="danger">{errors.other}</Callout> : null}
          <DialogFooter>
            <Button type="button" variant="outline" disabled={sending} onClick={() => cancelReauth()}>
              Cancel
            </Button>
            <Button type="submit" disabled={sending}>
              {open?.confirmLabel ?? "Confirm"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
