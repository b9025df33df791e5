// The shell's facility commands granted to the main window ("plugin:NAME|command").
import { invoke } from "./bridge.ts";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: FileFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: FileFilter[];
  defaultPath?: string;
}

/** The application's version; succeeding is the sign that the page runs inside the desktop app. */
export const appVersion = () => invoke<string>("plugin:app|version");

/** The chosen path (or paths with multiple), or null when cancelled. The choice joins the file scope. */
export function openDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openDialog(options?: OpenDialogOptions): Promise<string | null>;
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

/** The chosen path, or null when cancelled; folders may be created in the dialog. */
export const saveDialog = (options: SaveDialogOptions = {}) => invoke<string | null>("plugin:dialog|save", { options });

export const readTextFile = (path: string) => invoke<string>("plugin:fs|read_text_file", { path });
export const writeTextFile = (path: string, contents: string) =>
  invoke<null>("plugin:fs|write_text_file", { path, contents });

/** Opens a web, mail or telephone link in the desktop's default program. */
export const openUrl = (url: string) => invoke<null>("plugin:opener|open_url", { url });
/** Shows the file in the desktop's file manager. */
export const revealItemInDir = (path: string) => invoke<null>("plugin:opener|reveal_item_in_dir", { path });

/** The deep-link URLs the program was started with, or null. */
export const getCurrentDeepLinks = () => invoke<string[] | null>("plugin:deep-link|get_current");

/** Closes the calling window (and so the application). */
export const closeWindow = () => invoke<null>("plugin:window|close");
