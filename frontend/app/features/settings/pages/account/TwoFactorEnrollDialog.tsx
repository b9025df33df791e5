// The two-step setup of the authenticator app: scan or type the key, prove it
// with a code, then save the backup codes. Loaded on demand with the QR code
// library, which no other page needs.
import QRCode from "qrcode";
import { useEffect, useId, useState } from "react";
import { accountSecurityService, type TwoFactorEnrollment, type TwoFactorStatus } from "../../account/api/accountServices.ts";
import { ReauthCancelledError, withReauth } from "../../account/api/reauth.ts";
import { isApiRequestError } from "../../../../shared/cloud/errors.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../../shared/ui/Dialog.tsx";
import { Input } from "../../../../shared/ui/Input.tsx";
import { announce, copyAndAnnounce } from "../announce.ts";
import { Callout } from "../kit/Callout.tsx";
import { settingsErrorText } from "../kit/errorText.ts";
import { BackupCodesPanel } from "./BackupCodesPanel.tsx";
import { enrollmentCode, expiryText, formatSetupKey, TWO_FACTOR_TEXTS } from "./twoFactorRules.ts";
import { CloseIcon } from "../../../../shared/ui/icons.tsx";

export const QR_OPTIONS = { type: "svg", margin: 1, width: 168, errorCorrectionLevel: "M", color: { dark: "#0b1a2b", light: "#ffffff" } } as const;

export interface TwoFactorEnrollDialogProps {
  enrollment: TwoFactorEnrollment;
  email: string | null | undefined;
  /** The dialog is done: closed after the codes were saved, or the setup was cancelled. */
  onClose: () => void;
  /** "Start again" from the expired state: this setup closes and a new one starts. */
  onStartAgain: () => void;
  onTurnedOn: () => void;
  /** On, but the codes were never shown: the card tells the user to make new ones. */
  onOnWithoutCodes: () => void;
}

function SetupQrCode({ text }: { text: string }) {
  const [drawn, setDrawn] = useState<{ text: string; svg: string | null } | null>(null);
  useEffect(() => {
    let live = true;
    QRCode.toString(text, QR_OPTIONS).then(
      (svg) => live && setDrawn({ text, svg }),
      () => live && setDrawn({ text, svg: null }),
    );
    return () => {
      live = false;
    };
  }, [text]);
  if (drawn?.text === text && drawn.svg === null) return <p className="tw-field-error" role="alert">{TWO_FACTOR_TEXTS.qrFailed}</p>;
  // The SVG is the library's own drawing of the modules; no text of the address is in it.
  return (
    <div
      className="tw-two-factor__qr"
      role="img"
      aria-label="QR code for adding Tarnwick to your authenticator app"
      style={{ width: 168, height: 168 }}
      dangerouslySetInnerHTML={drawn?.text === text && drawn.svg ? { __html: drawn.svg } : undefined}
    />
  );
}

export default function TwoFactorEnrollDialog({ enrollment, email, onClose, onStartAgain, onTurnedOn, onOnWithoutCodes }: TwoFactorEnrollDialogProps) {
  const [step, setStep] = useState<1 | 2>(1);
  const [typed, setTyped] = useState("");
  const [codeError, setCodeError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [expired, setExpired] = useState(false);
  const [busy, setBusy] = useState(false);
  const [cancelFailure, setCancelFailure] = useState<string | null>(null);
  const [codes, setCodes] = useState<string[]>([]);
  const [acknowledged, setAcknowledged] = useState(false);
  const [keyCopied, setKeyCopied] = useState(false);
  const [keyError, setKeyError] = useState<string | null>(null);
  const codeId = useId();
  const hintId = useId();

  // A new setup key starts the dialog over.
  useEffect(() => {
    /* eslint-disable react-hooks/set-state-in-effect */
    setStep(1);
    setTyped("");
    setCodeError(null);
    setFailure(null);
    setExpired(false);
    setCancelFailure(null);
    setCodes([]);
    setAcknowledged(false);
    setKeyCopied(false);
    setKeyError(null);
    /* eslint-enable react-hooks/set-state-in-effect */
  }, [enrollment.secret]);

  const focusCode = () => document.getElementById(codeId)?.focus();

  const copyKey = async () => {
    const copied = await copyAndAnnounce(enrollment.secret.replace(/\s/g, ""), TWO_FACTOR_TEXTS.keyCopied, TWO_FACTOR_TEXTS.keyCopyFailed);
    setKeyCopied(copied);
    setKeyError(copied ? null : TWO_FACTOR_TEXTS.keyCopyFailed);
  };

  const verify = async () => {
    const code = enrollmentCode(typed);
    setFailure(null);
    if (code === null) {
      setCodeError(TWO_FACTOR_TEXTS.codeFormat);
      announce(TWO_FACTOR_TEXTS.codeFormat, "assertive");
      focusCode();
      return;
    }
    setCodeError(null);
    setBusy(true);
    try {
      const reply = await withReauth({ description: "Confirm it’s you to finish turning on two-factor authentication.", twoFactorEnabled: false }, (token) =>
        accountSecurityService.verifyTwoFactorEnrollment(code, token),
      );
      onTurnedOn();
      if (!Array.isArray(reply.backupCodes) || reply.backupCodes.length === 0) {
        onOnWithoutCodes();
        return;
      }
      setCodes(reply.backupCodes);
      setStep(2);
      announce(TWO_FACTOR_TEXTS.turnedOn);
    } catch (error) {
      if (error instanceof ReauthCancelledError) return;
      const code = isApiRequestError(error) ? error.code : null;
      if (code === "INVALID_CODE") {
        setCodeError(TWO_FACTOR_TEXTS.codeRefused);
        announce(TWO_FACTOR_TEXTS.codeRefused, "assertive");
        focusCode();
        return;
      }
      if (code === "TWO_FACTOR_ENROLLMENT_MISSING") {
        setExpired(true);
        return;
      }
      const status: TwoFactorStatus | null = await accountSecurityService.getTwoFactorStatus().catch(() => null);
      if (status?.enabled) {
        onTurnedOn();
        onOnWithoutCodes();
        return;
      }
      if (status && !status.pendingEnrollment) {
        setExpired(true);
        return;
      }
      const message = status ? TWO_FACTOR_TEXTS.notTurnedOn : settingsErrorText(error, "Couldn't verify that code.");
      setFailure(message);
      announce(message, "assertive");
    } finally {
      setBusy(false);
    }
  };

  const cancelSetup = async () => {
    if (busy) return;
    setBusy(true);
    setCancelFailure(null);
    try {
      await accountSecurityService.cancelTwoFactorEnrollment();
      announce(TWO_FACTOR_TEXTS.cancelled);
      onClose();
    } catch (error) {
      const message = settingsErrorText(error, TWO_FACTOR_TEXTS.cancelFailed) + TWO_FACTOR_TEXTS.expiresOnItsOwn;
      setCancelFailure(message);
      announce(message, "assertive");
    } finally {
      setBusy(false);
    }
  };

  const finish = () => {
    if (acknowledged) onClose();
  };

  const requestClose = () => {
    if (step === 1) void cancelSetup();
    else finish();
  };

  const expiry = expiryText(enrollment.expiresAt);
  return (
    <Dialog open onOpenChange={(open) => !open && requestClose()}>
      <DialogContent
        data-testid="two-factor-enroll-dialog"
        onInteractOutside={(event) => event.preventDefault()}
        onEscapeKeyDown={(event) => {
          if (busy || (step === 2 && !acknowledged)) event.preventDefault();
        }}
      >
        {step === 1 ? (
          <>
            <DialogHeader>
              <DialogTitle>Set up two-factor authentication</DialogTitle>
              <DialogDescription>Step 1 of 2 · Add Tarnwick to an authenticator app such as 1Password, Google Authenticator or Microsoft Authenticator.</DialogDescription>
              <button type="button" className="tw-dialog__close" aria-label="Cancel two-factor setup" disabled={busy} onClick={() => void cancelSetup()}>
                <CloseIcon />
              </button>
            </DialogHeader>
            {expired ? (
              <Callout
                tone="warning"
                title="This setup has expired"
                action={
                  <Button variant="outline" onClick={onStartAgain}>
                    Start again
                  </Button>
                }
              >
                For security, unfinished setups expire after 15 minutes. Start again to get a new key.
              </Callout>
            ) : (
              <>
                <SetupQrCode text={enrollment.otpauthUrl} />
                <p>1. Scan the QR code with your authenticator app.</p>
                <p>Can’t scan it? Enter this setup key instead:</p>
                <p className="tw-mono tw-two-factor__key" data-testid="two-factor-setup-key">
                  {formatSetupKey(enrollment.secret)}
                </p>
                <Button variant="outline" size="sm" onClick={() => void copyKey()}>
                  {keyCopied ? "Copied" : "Copy key"}
                </Button>
                {keyError ? <p className="tw-field-error" role="alert">{keyError}</p> : null}
                {expiry ? <p>{expiry}</p> : null}
                <form
                  onSubmit={(event) => {
                    event.preventDefault();
                    void verify();
                  }}
                >
                  <label htmlFor={codeId}>2. Enter the 6-digit code from the app</label>
                  <Input
                    id={codeId}
                    value={typed}
                    inputMode="numeric"
                    autoComplete="one-time-code"
                    maxLength={7}
                    placeholder="123456"
                    aria-describedby={hintId}
                    aria-invalid={codeError !== null}
                    onChange={(event) => setTyped(event.target.value)}
                  />
                  <p id={hintId} className="tw-settings-row__hint">
                    Codes change every 30 seconds.
                  </p>
                  {codeError ? <p className="tw-field-error" role="alert">{codeError}</p> : null}
                </form>
              </>
            )}
            {failure ? <Callout tone="danger">{failure}</Callout> : null}
            {cancelFailure ? <Callout tone="danger">{cancelFailure}</Callout> : null}
            <DialogFooter>
              {cancelFailure ? (
                <Button variant="outline" onClick={onClose}>
                  Close anyway
                </Button>
              ) : null}
              <Button variant="outline" disabled={busy} onClick={() => void cancelSetup()}>
                Cancel setup
              </Button>
              {expired ? null : (
                <Button disabled={busy} onClick={() => void verify()}>
                  {busy ? "Verifying…" : "Verify and turn on"}
                </Button>
              )}
            </DialogFooter>
          </>
        ) : (
          <>
            <DialogHeader>
              <DialogTitle>Save your backup codes</DialogTitle>
              <DialogDescription>Step 2 of 2 · Two-factor authentication is on. Keep these codes in case you lose your device.</DialogDescription>
            </DialogHeader>
            <BackupCodesPanel codes={codes} email={email} acknowledged={acknowledged} onAcknowledgedChange={setAcknowledged} />
            <DialogFooter>
              <Button disabled={!acknowledged} onClick={finish}>
                Done
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
