// Saves a text file the user names. The desktop shell handles no downloads,
// so in the window this goes through the native save dialog and file write.
import { isDesktopApp, saveDialog, writeTextFile } from "../native/index.ts";

/** Resolves true when written, false when the user cancelled. */
export async function saveTextFile(fileName: string, text: string): Promise<boolean> {
  if (isDesktopApp()) {
    const path = await saveDialog({ defaultPath: fileName, filters: [{ name: "JSON", extensions: ["json"] }] });
    if (!path) return false;
    await writeTextFile(path, text);
    return true;
  }
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.click();
  URL.revokeObjectURL(url);
  return true;
}
