import { useId, useState } from "react";
import { backupCodesFileText, saveBackupCodesFile } from "../../account/api/backupCodesFile.ts";
import { Button } from "../../../../shared/ui/Button.tsx";
import { Checkbox } from "../../../../shared/ui/Checkbox.tsx";
import { announce, copyAndAnnounce } from "../announce.ts";
import { Callout } from "../kit/Callout.tsx";
import { TWO_FACTOR_TEXTS } from "./twoFactorRules.ts";

/** The codes shown once, with copy, the .txt file and the acknowledgement that gates leaving. */
export function BackupCodesPanel({ codes, email, acknowledged, onAcknowledgedChange }: { codes: string[]; email: string | null | undefined; acknowledged: boolean; onAcknowledgedChange: (value: boolean) => void }) {
  const [copied, setCopied] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const checkId = useId();

  const copy = async () => {
    setError(null);
    if (await copyAndAnnounce(codes.join("\n"), TWO_FACTOR_TEXTS.codesCopied, TWO_FACTOR_TEXTS.codesCopyFailed)) setCopied(true);
    else setError(TWO_FACTOR_TEXTS.codesCopyFailed);
  };

  const download = async () => {
    setError(null);
    try {
      if (await saveBackupCodesFile(backupCodesFileText(codes, email))) {
        setSaved(true);
        announce(TWO_FACTOR_TEXTS.fileSaved);
      }
    } catch {
      setError(TWO_FACTOR_TEXTS.fileFailed);
      announce(TWO_FACTOR_TEXTS.fileFailed, "assertive");
    }
  };

  return (
    <div data-testid="backup-codes-panel" className="tw-backup-codes">
      <Callout tone="warning" title="Save these codes now">
        You won’t be able to see them again. Each code works once to sign in or confirm it’s you when you can’t use your authenticator app.
      </Callout>
      <ul className="tw-backup-codes__list tw-mono" aria-label="Backup codes">
        {codes.map((code) => (
          <li key={code}>{code}</li>
        ))}
      </ul>
      <div className="tw-backup-codes__actions">
        <Button variant="outline" onClick={() => void copy()}>
          {copied ? "Copied" : "Copy codes"}
        </Button>
        <Button variant="outline" onClick={() => void download()}>
          Download .txt
        </Button>
        {saved ? <span className="tw-save-state tw-save-state--ok">{TWO_FACTOR_TEXTS.fileSaved}</span> : null}
      </div>
      {error ? <p className="tw-field-error" role="alert">{error}</p> : null}
      <div className="tw-backup-codes__ack">
        <Checkbox id={checkId} checked={acknowledged} onCheckedChange={(value) => onAcknowledgedChange(value === true)} />
        <label htmlFor={checkId}>{TWO_FACTOR_TEXTS.acknowledgement}</label>
      </div>
    </div>
  );
}
