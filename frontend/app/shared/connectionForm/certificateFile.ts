// Certificates picked in the connection dialog: a native open dialog and a
// read through the shell in the desktop, a file input in a browser. The field
// keeps the file's name and its text in Base64.
import { openDialog, readTextFile } from "../native/index.ts";
import type { CertificateFile } from "./connectionForm.ts";

export const PEM_FILTER = { name: "PEM certificate files", extensions: ["pem", "crt", "key", "cert"] };
export const PEM_ACCEPT = ".pem,.crt,.key";
export const FALLBACK_CERTIFICATE_NAME = "certificate.pem";
export const CERTIFICATE_READ_FAILED = "Could not read this certificate file.";

export function base64OfText(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export function certificateFile(path: string, text: string): CertificateFile {
  const name = path.split(/[\\/]/).pop();
  return { filename: name || FALLBACK_CERTIFICATE_NAME, content: base64OfText(text) };
}

/** The picked file, or null when the dialog was cancelled; a failed read rejects. */
export async function pickCertificateInDesktop(): Promise<CertificateFile | null> {
  const path = await openDialog({ multiple: false, filters: [PEM_FILTER] });
  if (!path) return null;
  return certificateFile(path, await readTextFile(path));
}

export async function certificateFromBrowserFile(file: File): Promise<CertificateFile> {
  return certificateFile(file.name, await file.text());
}
