// The backup-codes file the user keeps: plain text, saved where they choose.
import { PLAIN_TEXT_FILE, saveTextFile } from "../../../../shared/diagnostics/saveTextFile.ts";

export const BACKUP_CODES_FILE_NAME = "tarnwick-backup-codes.txt";

export function backupCodesFileText(codes: string[], email: string | null | undefined, now = new Date()): string {
  return [
    "Tarnwick backup codes",
    ...(email ? [`Account: ${email}`] : []),
    `Created: ${now.toLocaleString()}`,
    "",
    "Each code signs you in once if you can’t use your authenticator app.",
    "",
    ...codes,
    "",
  ].join("\n");
}

/** True when written; false when no path was chosen. */
export const saveBackupCodesFile = (text: string) => saveTextFile(BACKUP_CODES_FILE_NAME, text, PLAIN_TEXT_FILE);
