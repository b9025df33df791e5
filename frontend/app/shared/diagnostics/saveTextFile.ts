// Saves a text file the user names. The desktop shell handles no downloads,
// so in the window this goes through the native save dialog and file write.
import { isDesktopApp, saveDialog, writeTextFile, type FileFilter } from "../native/index.ts";

export interface TextFileKind {
  filter: FileFilter;
  mimeType: string;
}

export const JSON_FILE: TextFileKind = { filter: { name: "JSON", extensions: ["json"] }, mimeType: "application/json" };
export const PLAIN_TEXT_FILE: TextFileKind = { filter: { name: "Text", extensions: ["txt"] }, mimeType: "text/plain" };

/** Resolves true when written, false when the user cancelled. */
export async function saveTextFile(fileName: string, text: string, kind: TextFileKind = JSON_FILE): Promise<boolean> {
  if (isDesktopApp()) {
    const path = await saveDialog({ defaultPath: fileName, filters: [kind.filter] });
    if (!path) return false;
    await writeTextFile(path, text);
    return true;
  }
  const url = URL.createObjectURL(new Blob([text], { type: kind.mimeType }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.click();
  URL.revokeObjectURL(url);
  return true;
}
