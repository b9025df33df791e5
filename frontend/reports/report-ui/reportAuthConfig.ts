// The report app's credentials. In the desktop channel the access token is
// kept in this page session's storage only, never in a cookie or localStorage.
export const REPORT_AUTH_KEYS = {
  endpoint: "tarnwick_api_endpoint",
  token: "tarnwick_auth_token",
  orgId: "tarnwick_org_id",
  channel: "tarnwick_sales_channel",
} as const;

export const REPORT_AUTH_UPDATED_EVENT = "tarnwick:report-auth-updated";
export const DEFAULT_ENDPOINT = `${__TARNWICK_CLOUD_ORIGIN__}/api/v1`;
const COOKIE_DAYS = 30;
const EXPIRED = "; path=/; expires=Thu, 01 Jan 1970 00:00:01 GMT";

export interface ReportAuthRead {
  endpoint: string;
  authorization: string;
  organizationId: string;
  salesChannel: string;
  isConfigured: boolean;
  hydrated: boolean;
}

export interface ReportAuthValues {
  endpoint?: string | undefined;
  token?: string | undefined;
  orgId?: string | undefined;
  salesChannel?: string | undefined;
}

function readCookie(name: string): string {
  try {
    for (const part of document.cookie.split(";")) {
      const [key, ...rest] = part.trim().split("=");
      if (key === name) return decodeURIComponent(rest.join("="));
    }
  } catch {
    // a page without cookies (an opaque origin) reads none
  }
  return "";
}

function writeCookie(name: string, value: string): void {
  const expires = new Date(Date.now() + COOKIE_DAYS * 86_400_000).toUTCString();
  const secure = location.protocol === "https:" ? "; secure" : "";
  document.cookie = `${name}=${encodeURIComponent(value)}; expires=${expires}; path=/${secure}; samesite=lax`;
}

function deleteCookie(name: string): void {
  try {
    document.cookie = `${name}=${EXPIRED}`;
  } catch {
    // nothing to delete
  }
}

function readStore(storage: "localStorage" | "sessionStorage", key: string): string {
  try {
    return globalThis[storage].getItem(key) ?? "";
  } catch {
    return "";
  }
}

function configured(endpoint: string, token: string, orgId: string): boolean {
  return endpoint.trim() !== "" && token.trim() !== "" && orgId.trim() !== "";
}

let desktopTokenSwept = false;

function get(): ReportAuthRead {
  const salesChannel = readCookie(REPORT_AUTH_KEYS.channel) || readStore("localStorage", REPORT_AUTH_KEYS.channel);
  const desktop = salesChannel === "desktop";
  if (desktop && !desktopTokenSwept) {
    desktopTokenSwept = true;
    deleteCookie(REPORT_AUTH_KEYS.token);
    try {
      localStorage.removeItem(REPORT_AUTH_KEYS.token);
    } catch {
      // storage unavailable
    }
  }
  const endpoint =
    readCookie(REPORT_AUTH_KEYS.endpoint) || readStore("localStorage", REPORT_AUTH_KEYS.endpoint) || DEFAULT_ENDPOINT;
  const authorization = desktop
    ? readStore("sessionStorage", REPORT_AUTH_KEYS.token)
    : readCookie(REPORT_AUTH_KEYS.token) || readStore("localStorage", REPORT_AUTH_KEYS.token);
  const organizationId = readCookie(REPORT_AUTH_KEYS.orgId) || readStore("localStorage", REPORT_AUTH_KEYS.orgId);
  return {
    endpoint,
    authorization,
    organizationId,
    salesChannel,
    isConfigured: configured(endpoint, authorization, organizationId),
    hydrated: true,
  };
}

function set(values: ReportAuthValues): boolean {
  const endpoint = (values.endpoint ?? "").trim();
  const token = (values.token ?? "").trim();
  const orgId = (values.orgId ?? "").trim();
  const channel = (values.salesChannel ?? "").trim();
  try {
    writeCookie(REPORT_AUTH_KEYS.endpoint, endpoint);
    writeCookie(REPORT_AUTH_KEYS.orgId, orgId);
    writeCookie(REPORT_AUTH_KEYS.channel, channel);
    if (channel === "desktop") {
      deleteCookie(REPORT_AUTH_KEYS.token);
      localStorage.removeItem(REPORT_AUTH_KEYS.token);
      sessionStorage.setItem(REPORT_AUTH_KEYS.token, token);
    } else {
      writeCookie(REPORT_AUTH_KEYS.token, token);
      localStorage.setItem(REPORT_AUTH_KEYS.token, token);
      sessionStorage.removeItem(REPORT_AUTH_KEYS.token);
    }
    localStorage.setItem(REPORT_AUTH_KEYS.endpoint, endpoint);
    localStorage.setItem(REPORT_AUTH_KEYS.orgId, orgId);
    localStorage.setItem(REPORT_AUTH_KEYS.channel, channel);
  } catch (error) {
    console.error("Failed to store report configuration:", error);
  }
  return configured(endpoint, token, orgId);
}

function clear(): void {
  for (const key of Object.values(REPORT_AUTH_KEYS)) {
    deleteCookie(key);
    try {
      localStorage.removeItem(key);
    } catch {
      // storage unavailable
    }
  }
  try {
    sessionStorage.removeItem(REPORT_AUTH_KEYS.token);
  } catch {
    // storage unavailable
  }
}

export const reportAuthConfig = {
  get,
  set,
  clear,
  getAuthToken: (): string => get().authorization,
  getOrganizationId: (): string => readCookie(REPORT_AUTH_KEYS.orgId),
  getEndpoint: (): string => readCookie(REPORT_AUTH_KEYS.endpoint) || DEFAULT_ENDPOINT,
};

export function reportsHomePath(): string {
  return "/reports/";
}
