// What the two-factor card and its dialogs decide, apart from the views.
import type { PillTone } from "../kit/Pill.tsx";

export const BACKUP_CODE_SET_SIZE = 10;

export const TWO_FACTOR_TEXTS = {
  codeFormat: "Enter the 6-digit code from your authenticator app.",
  codeRefused: "That code didn’t work. Check the time on your device and enter the newest code.",
  onWithoutCodes:
    "Two-factor authentication is on, but your backup codes couldn’t be shown. Generate new backup codes now and keep them somewhere safe.",
  notTurnedOn: "Two-factor authentication wasn’t turned on. Nothing changed, so you can try again.",
  turnedOn: "Two-factor authentication is on. Save your backup codes.",
  turnedOff: "Two-factor authentication is off",
  cancelled: "Two-factor setup cancelled",
  cancelFailed: "Couldn't cancel setup.",
  expiresOnItsOwn: " The unfinished setup expires on its own.",
  discarded: "Unfinished two-factor setup discarded",
  discardFailed: "Couldn't discard the unfinished setup.",
  newCodes: "New backup codes created. Save them now.",
  qrFailed: "The QR code couldn’t be drawn. Enter the setup key instead.",
  keyCopied: "Setup key copied",
  keyCopyFailed: "Couldn't copy the key. Select it and copy manually.",
  codesCopied: "Backup codes copied",
  codesCopyFailed: "Couldn't copy the codes. Select them and copy manually.",
  fileSaved: "Backup codes file saved",
  fileFailed: "Couldn't save the file. Copy the codes instead.",
  acknowledgement: "I’ve saved these backup codes somewhere safe.",
} as const;

/** The setup key as shown: whitespace removed, groups of 4 split by single spaces. */
export function formatSetupKey(secret: string): string {
  return (secret.replace(/\s/g, "").match(/.{1,4}/g) ?? []).join(" ");
}

/** The code to send: the typed text without whitespace when it is exactly 6 digits, else null. */
export function enrollmentCode(typed: string): string | null {
  const code = typed.replace(/\s/g, "");
  return /^\d{6}$/.test(code) ? code : null;
}

export function backupCodesPillTone(remaining: number): PillTone {
  if (remaining <= 0) return "danger";
  if (remaining <= 3) return "warning";
  return "neutral";
}

export const backupCodesPillText = (remaining: number) => `${remaining} of ${BACKUP_CODE_SET_SIZE} left`;

/** "This setup expires at {hour:minutes}." when the time parses, else null. */
export function expiryText(expiresAt: string | undefined): string | null {
  const parsed = expiresAt ? Date.parse(expiresAt) : Number.NaN;
  if (!Number.isFinite(parsed)) return null;
  return `This setup expires at ${new Date(parsed).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" })}.`;
}
