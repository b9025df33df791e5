// The maker's public web host, and what Settings derives from it: the site name
// shown in texts, the download page and the support address.
import { openUrl } from "../native/index.ts";

const WEB_HOST = "tarnwick.app";

export const siteName = () => WEB_HOST;
export const downloadPageUrl = () => `https://${WEB_HOST}/download`;
export const supportEmail = () => `support@${WEB_HOST}`;

/** Opens the download page in the system browser; a failure is only logged. */
export async function openDownloadPage(): Promise<void> {
  try {
    await openUrl(downloadPageUrl());
  } catch (error) {
    console.error("Failed to open the download page:", error);
  }
}
