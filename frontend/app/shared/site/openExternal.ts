// Opens an address outside the program: the system browser in the desktop, a
// new tab in a browser. The tab is opened blank first so a blocked pop-up can
// be told apart, and its link back to this page is cut before it navigates.
import { isDesktopApp, openUrl } from "../native/index.ts";

export const POPUP_BLOCKED = "The browser blocked the new tab. Allow pop-ups for Tarnwick and try again.";

export async function openExternal(url: string): Promise<void> {
  if (isDesktopApp()) {
    await openUrl(url);
    return;
  }
  openBrowserTab(url);
}

/** A new browser tab on `url` with its link back to this page cut. */
export function openBrowserTab(url: string): void {
  const tab = window.open("about:blank", "_blank");
  if (!tab) throw new Error(POPUP_BLOCKED);
  tab.opener = null;
  tab.location.href = url;
}
