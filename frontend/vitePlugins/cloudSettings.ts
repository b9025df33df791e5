// The cloud service the export talks to: one origin, written into the page and
// into the build record alike, the parent domain its access-token cookie is
// set for, and the bot-check site key (empty: no bot check).
export interface CloudBuildSettings {
  origin: string;
  cookieDomain: string;
  botCheckSiteKey: string;
}

export const PLACEHOLDER_CLOUD_ORIGIN = "https://api.tarnwick.invalid";

// https://host[:port], or the loopback address a local stand-in listens on.
const ORIGIN_PATTERN = /^(https:\/\/[A-Za-z0-9.-]+(:[0-9]{1,5})?|http:\/\/127\.0\.0\.1:[0-9]{1,5})$/;

export function cloudSettingsFromEnvironment(env: NodeJS.ProcessEnv): CloudBuildSettings {
  const origin = (env.TARNWICK_API_URL || PLACEHOLDER_CLOUD_ORIGIN).replace(/\/+$/, "");
  if (!ORIGIN_PATTERN.test(origin)) {
    throw new Error(`TARNWICK_API_URL must be https://host[:port] or http://127.0.0.1:port, not "${origin}"`);
  }
  return {
    origin,
    cookieDomain: env.TARNWICK_COOKIE_DOMAIN ?? "",
    botCheckSiteKey: env.TARNWICK_BOT_CHECK_SITE_KEY ?? "",
  };
}
