// Addresses of the report app as the main application hands them to a report
// tab. In the desktop the report app has an origin of its own on the shell's
// scheme, so a framed report page can never read the main page's storage or
// reach its bridge.
import { isDesktopApp } from "../native/index.ts";

export type RuntimeChannel = "desktop" | "web";

/** The report app's own origin in the desktop shell. */
export const DESKTOP_REPORT_ORIGIN = "app://reports";
/** The maker's hosted report site, used outside the desktop. */
export const HOSTED_REPORT_SITE = "https://reports.tarnwick.invalid";
export const REPORT_BUILDER_MARK = "tarnwick-report-builder";

export interface ReportLinkContext {
  channel: RuntimeChannel;
  /** The page the addresses are resolved against. */
  pageUrl: string;
}

export function getRuntimeChannel(): RuntimeChannel {
  return isDesktopApp() ? "desktop" : "web";
}

function currentContext(): ReportLinkContext {
  return { channel: getRuntimeChannel(), pageUrl: globalThis.location?.href ?? "app://localhost/" };
}

export function reportAppBaseUrl(context: ReportLinkContext = currentContext()): string {
  return context.channel === "desktop" ? `${DESKTOP_REPORT_ORIGIN}/reports` : HOSTED_REPORT_SITE;
}

/** The origin the report tab's frame must have (and that messages are posted to). */
export function reportAppOrigin(context: ReportLinkContext = currentContext()): string {
  return originOf(reportAppBaseUrl(context)) ?? "";
}

export interface ReportAuthUrlOptions {
  token?: string | null | undefined;
  orgId: string;
  theme: string;
  sc?: RuntimeChannel | undefined;
  redirect?: string | undefined;
  extraParams?: Record<string, string | null | undefined> | undefined;
}

export function buildReportAuthUrl(options: ReportAuthUrlOptions, context: ReportLinkContext = currentContext()): string {
  const desktop = context.channel === "desktop";
  const base = reportAppBaseUrl(context);
  const path = desktop ? "/auth" : `/auth/${encodeURIComponent(options.token ?? "")}`;
  const params = new URLSearchParams();
  if (desktop && options.token) params.set("token", options.token);
  params.set("orgId", options.orgId);
  params.set("theme", options.theme);
  params.set("sc", options.sc ?? context.channel);
  // Encoded once more here; the query's own encoding adds the second layer.
  if (options.redirect) params.set("redirect", encodeURIComponent(options.redirect));
  for (const [key, value] of Object.entries(options.extraParams ?? {})) {
    if (value) params.set(key, value);
  }
  return `${base}${path}?${params.toString()}`;
}

// The protocol and host of a parsed address: the URL's own `origin` is "null"
// for schemes it does not know, which would make "javascript:" and our own
// scheme look alike.
function originOf(address: string, base?: string): string | null {
  try {
    const url = base === undefined ? new URL(address) : new URL(address, base);
    if (!url.host) return null;
    return `${url.protocol}//${url.host}`;
  } catch {
    return null;
  }
}

export function isReportAppUrl(address: string, context: ReportLinkContext = currentContext()): boolean {
  let url: URL;
  try {
    url = new URL(address, context.pageUrl);
  } catch {
    return false;
  }
  if (!url.host || `${url.protocol}//${url.host}` !== reportAppOrigin(context)) return false;
  return context.channel !== "desktop" || url.pathname.startsWith("/reports/");
}

export function withReportCredentials(
  address: string,
  token: string | null | undefined,
  orgId: string | null | undefined,
  context: ReportLinkContext = currentContext(),
): string {
  if (!token || !orgId || !isReportAppUrl(address, context)) return address;
  try {
    const url = new URL(address, context.pageUrl);
    if (context.channel === "desktop") {
      if (url.pathname === "/reports/auth") url.searchParams.set("token", token);
    } else if (url.pathname.startsWith("/auth/")) {
      url.pathname = `/auth/${encodeURIComponent(token)}`;
    }
    url.searchParams.set("orgId", orgId);
    return url.toString();
  } catch {
    return address;
  }
}

/** The address without its `token` key: what a tab may keep. */
export function withoutToken(address: string, context: ReportLinkContext = currentContext()): string {
  try {
    const url = new URL(address, context.pageUrl);
    if (!url.searchParams.has("token")) return address;
    url.searchParams.delete("token");
    return url.toString();
  } catch {
    return address;
  }
}

/** Addresses whose theme, organisation and channel the report tab keeps current. */
export function isReportAddress(address: string, context: ReportLinkContext = currentContext()): boolean {
  return isReportAppUrl(address, context) || address.includes(REPORT_BUILDER_MARK);
}

/** The address with the current theme, organisation and channel, and fresh credentials. */
export function upkeptReportAddress(
  address: string,
  current: { theme: string; orgId: string | null | undefined; token: string | null | undefined },
  context: ReportLinkContext = currentContext(),
): string {
  let updated: string;
  try {
    const url = new URL(address, context.pageUrl);
    url.searchParams.set("theme", current.theme);
    if (!url.searchParams.has("orgId") && current.orgId) url.searchParams.set("orgId", current.orgId);
    if (!url.searchParams.has("sc")) url.searchParams.set("sc", context.channel);
    updated = url.toString();
  } catch {
    return address;
  }
  return withReportCredentials(updated, current.token, current.orgId, context);
}

export function sameAddress(a: string, b: string): boolean {
  const trim = (text: string) => (text.endsWith("/") ? text.slice(0, -1) : text);
  return trim(a) === trim(b);
}
