// Where the cloud service is, as this export was built. Test runs point the
// client at a stand-in they started (`setCloudOrigin`).
let origin = __TARNWICK_CLOUD_ORIGIN__.replace(/\/+$/, "");

export const COOKIE_PARENT_DOMAIN = __TARNWICK_COOKIE_DOMAIN__;
let botCheckKey = __TARNWICK_BOT_CHECK_SITE_KEY__;
/** The front-end's own version, sent by a browser as X-App-Version. */
export const FRONTEND_VERSION = "1.0.6";
/** The word a desktop sign-in carries as `client` and `X-Client-Type`. */
export const DESKTOP_CLIENT = "desktop";

export function cloudOrigin(): string {
  return origin;
}

export function cloudApiBase(): string {
  return `${origin}/api/v1`;
}

export function setCloudOrigin(next: string): void {
  origin = next.replace(/\/+$/, "");
}

/** The bot-check site key of this build; empty means no bot check. */
export function botCheckSiteKey(): string {
  return botCheckKey;
}

export function setBotCheckSiteKey(key: string): void {
  botCheckKey = key;
}
