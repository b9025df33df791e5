// How update failures read to the user, and the install progress as a percent.
import { siteName } from "../../../../shared/site/siteSettings.ts";

export type UpdateStage = "check" | "install";

export interface UpdateErrorClass {
  summary: string;
  action: string;
  offerDownload: boolean;
}

export const UPDATE_TEXTS = {
  saveFailed: "Your open tabs and drafts couldn't be saved, so Tarnwick didn't restart.",
  unknown: "Unknown error",
} as const;

export class UpdateSaveError extends Error {
  override readonly name = "UpdateSaveError";
  constructor(cause: unknown) {
    const detail = cause instanceof Error && cause.message ? ` (${cause.message})` : "";
    super(UPDATE_TEXTS.saveFailed + detail, { cause });
  }
}

export function updateErrorText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error.trim() !== "") return error;
  return UPDATE_TEXTS.unknown;
}

export function classifyUpdateError(text: string, stage: UpdateStage): UpdateErrorClass {
  const lower = text.toLowerCase();
  const base = stage === "check" ? "Tarnwick couldn't check for updates." : "The update couldn't be installed.";
  const site = siteName();
  if (/signature|minisign|public key|pubkey/.test(lower))
    return {
      summary: "The update couldn't be verified, so it wasn't installed.",
      action: `Your current version is unchanged. Try again later, or download Tarnwick from ${site}.`,
      offerDownload: true,
    };
  if (/no update is available/.test(lower))
    return { summary: "That update is no longer available.", action: "Check for updates again to see the latest version.", offerDownload: false };
  if (/download page/.test(lower))
    return {
      summary: "This installation is updated from the download page.",
      action: `Download the latest version from ${site} and install it.`,
      offerDownload: true,
    };
  if (/permission denied|access is denied|os error 13|os error 5\b|not permitted|authentication|authoriz/.test(lower))
    return {
      summary: `${base} Tarnwick wasn't allowed to replace its files.`,
      action: "Make sure you can install apps on this computer, then try again — or download and install the update yourself.",
      offerDownload: true,
    };
  if (/no space|disk full|os error 28|os error 112/.test(lower))
    return { summary: `${base} There isn't enough free disk space.`, action: "Free up some space, then try again.", offerDownload: false };
  if (/dns|network|connect|timed out|timeout|offline|unreachable|error sending request|valid release json|status code|http/.test(lower))
    return {
      summary: `${base} The update server couldn't be reached.`,
      action: "Check your internet connection (and any proxy or firewall), then try again.",
      offerDownload: stage === "install",
    };
  return { summary: base, action: `Try again. If it keeps failing, download the latest version from ${site}.`, offerDownload: true };
}

/** The percent of a progress payload, or null when the total is unknown. */
export function updateProgressPercent(progress: { downloaded?: unknown; total?: unknown } | null | undefined): number | null {
  const downloaded = Number(progress?.downloaded);
  const total = Number(progress?.total);
  if (!Number.isFinite(total) || total <= 0 || !Number.isFinite(downloaded)) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}
