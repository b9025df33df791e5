// The sign-in methods card's rules: the providers shown and the link address check.
import type { LinkedProvider, ProviderId } from "../../account/api/accountServices.ts";

export const PROVIDERS: { id: ProviderId; name: string }[] = [
  { id: "google", name: "Google" },
  { id: "github", name: "GitHub" },
];

export const linkFailedText = (name: string) => `Couldn't start linking ${name}.`;

/**
 * The address the service gave for linking, when it may be opened: an https:
 * address or one on the cloud service's own origin. Anything else (javascript:,
 * data:, a plain-http page elsewhere) would run in the page or send the user
 * somewhere the service did not mean; null then.
 */
export function checkedLinkAddress(url: unknown, cloudOrigin: string): string | null {
  if (typeof url !== "string") return null;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol === "https:") return parsed.href;
  let own: string | null;
  try {
    own = new URL(cloudOrigin).origin;
  } catch {
    own = null;
  }
  return own !== null && own !== "null" && parsed.origin === own ? parsed.href : null;
}

export function linkedDescription(linked: LinkedProvider): string {
  const parsed = linked.linkedAt ? Date.parse(linked.linkedAt) : Number.NaN;
  const date = Number.isFinite(parsed) ? new Intl.DateTimeFormat(undefined, { dateStyle: "medium" }).format(parsed) : null;
  return `Signed in as ${linked.providerEmail || "unknown address"}${date ? ` · linked ${date}` : ""}`;
}

export function unlinkDescription(name: string, providerEmail: string | null | undefined): string {
  return `You won’t be able to sign in with ${name}${providerEmail ? ` (${providerEmail})` : ""} anymore. Your email and password keep working.`;
}
