// The report app's one client of the cloud service, and of the local backend
// for regenerations of datasets that come from the desktop's own connections.
import { readTokenSubject } from "../../app/shared/reports/tokenClaims.ts";
import { REPORT_AUTH_UPDATED_EVENT, reportAuthConfig, reportsHomePath } from "./reportAuthConfig.ts";
import { enhanceShares, failureText, publicShareStatus, SHARE_TEXTS, teamMembersOf, toggleOutcome } from "./reportShares.ts";
import { isFramed, isTrustedActivityParent, postToParent } from "./trustedParents.ts";

export const REPORTS_API_TEXTS = {
  noEndpoint: "API endpoint is not configured",
  notConfigured: "API configuration is not set. Please configure your API credentials.",
  notRenewed: "Reports session could not be renewed. Please try again.",
  noToken: "No token returned",
  badExpiry: "Enter a valid link expiration date",
  configurationFallback: "Configuration endpoint failed, trying direct report update:",
} as const;

export const DESKTOP_RENEWAL_WAIT_MS = 10_000;
const NEVER_RENEWED = ["/auth/refresh", "/auth/logout", "/auth/login"];
const FINAL_TASK_STATES = new Set(["completed", "failed", "aborted"]);

export class ReportsApiError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = "ReportsApiError";
  }
}

function detailText(details: unknown): string {
  if (typeof details === "string") return details;
  try {
    return JSON.stringify(details);
  } catch {
    return String(details);
  }
}

/** The error of a reply: its `error`, else its `details` (objects as JSON), else the status. */
export function replyError(body: Record<string, unknown>, status: number): ReportsApiError {
  const { error, details } = body;
  if (typeof error === "string" && error) return new ReportsApiError(error, status);
  if (details !== undefined && details !== null && details !== "") return new ReportsApiError(detailText(details), status);
  return new ReportsApiError(`HTTP error! status: ${status}`, status);
}

/** Origin + "/api/v1", whatever path the stored endpoint carries. */
export function apiBase(endpoint: string): string {
  if (!endpoint.trim()) throw new Error(REPORTS_API_TEXTS.noEndpoint);
  const url = new URL(endpoint);
  return `${url.protocol}//${url.host}/api/v1`;
}

/** Seconds since the epoch for a public link's expiry; null removes it. */
export function linkExpirySeconds(expiry: unknown): number | null {
  if (expiry === null || expiry === undefined || expiry === "") return null;
  if (typeof expiry === "number" && Number.isFinite(expiry)) return Math.floor(expiry);
  if (typeof expiry === "string") {
    const time = Date.parse(expiry);
    if (Number.isFinite(time)) return Math.floor(time / 1000);
  }
  throw new RangeError(REPORTS_API_TEXTS.badExpiry);
}

async function readBody(response: Response): Promise<Record<string, unknown>> {
  try {
    const value: unknown = await response.json();
    return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export interface LocalBackend {
  port: number;
  /** The launch secret every request to it carries. */
  secret: string;
}

export interface PortSource {
  /** The local backend's port and launch secret, as the main application knows them. */
  getBackend: () => Promise<LocalBackend>;
}

export interface QueryOptions {
  crossSource?: boolean;
  /** The attachments' aliases a cross-source query reads. */
  dataSourceAliases?: string[];
}

export class ReportsApiService {
  private browserRenewal: Promise<string> | null = null;
  private readonly localTasks = new Set<string>();

  constructor(private readonly ports: PortSource | null = null) {}

  private headers(): Record<string, string> {
    const config = reportAuthConfig.get();
    if (!config.isConfigured) throw new Error(REPORTS_API_TEXTS.notConfigured);
    return {
      Authorization: `Bearer ${config.authorization}`,
      "X-Organization-Id": config.organizationId,
      "Content-Type": "application/json",
    };
  }

  async request<T = Record<string, unknown>>(path: string, options: RequestInit = {}, retried = false): Promise<T> {
    try {
      const base = apiBase(reportAuthConfig.get().endpoint);
      const headers = { ...this.headers(), ...(options.headers as Record<string, string> | undefined) };
      const response = await fetch(base + path, { ...options, headers });
      if (response.status === 401 && !retried && !NEVER_RENEWED.some((p) => path.includes(p))) {
        const sent = (headers.Authorization ?? "").replace(/^Bearer /, "");
        let token: string;
        try {
          token = await this.refreshAccessToken(sent);
        } catch (error) {
          const status = (error as { status?: unknown }).status;
          if (reportAuthConfig.get().salesChannel !== "desktop" && (status === 401 || status === 403)) {
            reportAuthConfig.clear();
            location.assign(reportsHomePath());
          }
          throw error;
        }
        return await this.request<T>(path, { ...options, headers: { ...(options.headers as Record<string, string>), Authorization: `Bearer ${token}` } }, true);
      }
      const body = await readBody(response);
      if (!response.ok) throw replyError(body, response.status);
      return body as T;
    } catch (error) {
      const status = (error as { status?: unknown }).status;
      if (typeof status === "number" && status >= 400 && status <= 499) {
        console.warn(`API request ${path} → ${status}: ${(error as Error).message}`);
      } else {
        console.error(`API request failed for ${path}:`, error);
      }
      throw error;
    }
  }

  refreshAccessToken(failedToken: string): Promise<string> {
    const config = reportAuthConfig.get();
    if (config.salesChannel === "desktop") return this.desktopRenewal(failedToken);
    this.browserRenewal ??= this.browserRenew().finally(() => {
      this.browserRenewal = null;
    });
    return this.browserRenewal;
  }

  private desktopRenewal(failedToken: string): Promise<string> {
    const stored = reportAuthConfig.getAuthToken();
    if (stored && stored !== failedToken) return Promise.resolve(stored);
    if (!isFramed()) return Promise.reject(new Error(REPORTS_API_TEXTS.notRenewed));
    return new Promise<string>((resolve, reject) => {
      const check = () => {
        const current = reportAuthConfig.getAuthToken();
        if (current && current !== stored) {
          finish();
          resolve(current);
          return true;
        }
        return false;
      };
      const timer = setTimeout(() => {
        finish();
        reject(new Error(REPORTS_API_TEXTS.notRenewed));
      }, DESKTOP_RENEWAL_WAIT_MS);
      const finish = () => {
        clearTimeout(timer);
        window.removeEventListener(REPORT_AUTH_UPDATED_EVENT, check);
      };
      window.addEventListener(REPORT_AUTH_UPDATED_EVENT, check);
      if (!check()) postToParent({ type: "tarnwick:report-auth-request" });
    });
  }

  private async browserRenew(): Promise<string> {
    const config = reportAuthConfig.get();
    const response = await fetch(`${apiBase(config.endpoint)}/auth/refresh`, {
      method: "POST",
      credentials: "include",
      headers: { "Content-Type": "application/json" },
      body: "{}",
    });
    const body = await readBody(response);
    if (!response.ok) throw replyError(body, response.status);
    const token = (body.data as { token?: unknown } | undefined)?.token;
    if (typeof token !== "string" || !token) throw new Error(REPORTS_API_TEXTS.noToken);
    reportAuthConfig.set({ endpoint: config.endpoint, token, orgId: config.organizationId, salesChannel: config.salesChannel });
    return token;
  }

  getMyReports(page = 1, limit = 10) {
    return this.request(`/reports/my-reports?page=${page}&limit=${limit}`);
  }

  getReport(id: string) {
    return this.request(`/reports/${encodeURIComponent(id)}`);
  }

  getReportById(id: string) {
    return this.getReport(id);
  }

  async updateReportConfiguration(id: string, body: unknown) {
    const path = `/reports/${encodeURIComponent(id)}`;
    try {
      return await this.request(`${path}/configuration`, { method: "PUT", body: JSON.stringify(body) });
    } catch (error) {
      // Only a service without the configuration route gets the direct update.
      const status = (error as { status?: unknown }).status;
      if (status !== 404 && status !== 405) throw error;
      console.warn(REPORTS_API_TEXTS.configurationFallback, error);
      return this.request(path, { method: "PUT", body: JSON.stringify(body) });
    }
  }

  deleteReport(id: string) {
    return this.request(`/reports/${encodeURIComponent(id)}`, { method: "DELETE" });
  }

  createBlankReport(name: string, description?: string, dataSourceId?: string) {
    return this.request("/reports/blank", {
      method: "POST",
      body: JSON.stringify({
        name,
        ...(description ? { description } : {}),
        ...(dataSourceId ? { data_source_id: dataSourceId } : {}),
      }),
    });
  }

  /** A SQL query over the report's datasets; a cross-source query names its aliases instead of one source. */
  executeQuery(reportId: string, query: string, visualizationId = "test-viz", dataSourceId?: string, options: QueryOptions = {}) {
    const aliases = options.dataSourceAliases ?? [];
    const body = options.crossSource
      ? { query, visualizationId, cross_source: true, ...(aliases.length > 0 ? { data_source_aliases: aliases } : {}) }
      : { query, visualizationId, ...(dataSourceId ? { data_source_id: dataSourceId } : {}) };
    return this.request(`/reports/${encodeURIComponent(reportId)}/query`, { method: "POST", body: JSON.stringify(body) });
  }

  convertReportToDataSource(id: string) {
    return this.request(`/reports/${encodeURIComponent(id)}/convert-to-data-source`, { method: "POST", body: "{}" });
  }

  getSuggestions(reportId: string, context?: unknown, dataSourceId?: string) {
    const body = { reportId, ...(context !== undefined ? { context } : {}), ...(dataSourceId ? { dataSourceId } : {}) };
    return this.request("/suggestions/suggest", { method: "POST", body: JSON.stringify(body) });
  }

  private isLocal(connectionId: string): boolean {
    return reportAuthConfig.get().salesChannel === "desktop" && connectionId.startsWith("local_");
  }

  private async localRequest(path: string, options: RequestInit = {}): Promise<Record<string, unknown>> {
    if (!this.ports) throw new Error(REPORTS_API_TEXTS.notConfigured);
    const { port, secret } = await this.ports.getBackend();
    const headers: Record<string, string> = { ...this.headers(), "X-Backend-Secret": secret };
    const uid = readTokenSubject(reportAuthConfig.getAuthToken());
    if (uid) headers.uid = uid;
    const response = await fetch(`http://127.0.0.1:${port}/api/v1${path}`, { ...options, headers });
    const body = await readBody(response);
    if (!response.ok) throw replyError(body, response.status);
    return body;
  }

  refreshReport(connectionId: string, reportId: string, body: Record<string, unknown> = {}) {
    return this.regenerate("reports", connectionId, { ...body, report_id: reportId });
  }

  refreshDataSource(connectionId: string, dataSourceId: string, body: Record<string, unknown> = {}) {
    return this.regenerate("data-sources", connectionId, { ...body, data_source_id: dataSourceId });
  }

  /** A desktop-local connection's dataset is rebuilt by the local backend, any other by the cloud. */
  private async regenerate(kind: "reports" | "data-sources", connectionId: string, body: Record<string, unknown>) {
    const path = `/${kind}/${encodeURIComponent(connectionId)}/generate`;
    const payload = { method: "POST", body: JSON.stringify(body) };
    if (!this.isLocal(connectionId)) return this.request(`/py${path}`, payload);
    const reply = await this.localRequest(path, payload);
    if (typeof reply.task_id === "string") this.localTasks.add(reply.task_id);
    return reply;
  }

  async getReportTaskStatus(taskId: string) {
    const path = `/reports/task/${encodeURIComponent(taskId)}`;
    if (!this.localTasks.has(taskId)) return this.request(`/py${path}`);
    const reply = await this.localRequest(path);
    if (typeof reply.status === "string" && FINAL_TASK_STATES.has(reply.status)) this.localTasks.delete(taskId);
    return reply;
  }

  updatePublicShare(id: string, enabled: boolean, permission = "view", expiry?: unknown, password?: string | null) {
    const body = {
      enabled,
      permission,
      expiresAt: linkExpirySeconds(expiry),
      ...(password !== undefined ? { password } : {}),
    };
    return this.request(`/share/${encodeURIComponent(id)}/public`, { method: "PUT", body: JSON.stringify(body) });
  }

  private share(id: string, rest = "") {
    return `/share/${encodeURIComponent(id)}${rest}`;
  }

  shareWithUsers(id: string, users: { userId: string; permission: string }[]) {
    return this.request(this.share(id, "/users"), { method: "POST", body: JSON.stringify({ users }) });
  }

  shareWithEmails(id: string, emailShares: { email: string; permission: string }[]) {
    return this.request(this.share(id, "/emails"), { method: "POST", body: JSON.stringify({ emailShares }) });
  }

  getReportShares(id: string) {
    return this.request(this.share(id, "/shares"));
  }

  removeShare(id: string, shareId: string) {
    return this.request(this.share(id, `/${encodeURIComponent(shareId)}`), { method: "DELETE" });
  }

  updateSharePermission(id: string, shareId: string, permission: string) {
    return this.request(this.share(id, `/${encodeURIComponent(shareId)}/permission`), {
      method: "PUT",
      body: JSON.stringify({ permission }),
    });
  }

  async getReportSharesEnhanced(id: string) {
    try {
      return { success: true, ...enhanceShares(await this.getReportShares(id)) };
    } catch (error) {
      return { success: false, error: failureText(error, "Failed to load shares"), shares: [], publicShare: null, totalShares: 0, hasPublicShare: false };
    }
  }

  async getPublicShareStatus(id: string) {
    try {
      return { success: true, ...publicShareStatus(enhanceShares(await this.getReportShares(id))) };
    } catch (error) {
      return { success: false, error: failureText(error, SHARE_TEXTS.publicStatusFailed) };
    }
  }

  async togglePublicShare(id: string, enabled: boolean, permission = "view", expiry?: unknown, password?: string | null) {
    try {
      return toggleOutcome(await this.updatePublicShare(id, enabled, permission, expiry, password), enabled);
    } catch (error) {
      console.error(SHARE_TEXTS.toggleFailedLog, error);
      return { success: false, error: failureText(error, SHARE_TEXTS.toggleFailed) };
    }
  }

  async getTeamMembers(search = "", page = 1, limit = 50) {
    const query = new URLSearchParams({ page: String(page), limit: String(limit), ...(search ? { search } : {}) });
    try {
      return teamMembersOf(await this.request(`/teams/members?${query.toString()}`));
    } catch (error) {
      console.error(SHARE_TEXTS.membersFailedLog, error);
      throw error;
    }
  }

  private dataSource(id: string, rest: string) {
    return `/data-sources/${encodeURIComponent(id)}${rest}`;
  }

  uploadDataSourceInit(body: { name: string; original_format: string; original_filename: string }) {
    return this.request("/data-sources/upload/init", { method: "POST", body: JSON.stringify(body) });
  }

  uploadDataSourcePresignedUrl(id: string, body: { filename: string; contentType: string; size: number }) {
    return this.request(this.dataSource(id, "/upload/presigned-url"), { method: "POST", body: JSON.stringify(body) });
  }

  uploadDataSourceComplete(id: string, body: { staging_key: string }) {
    return this.request(this.dataSource(id, "/upload/complete"), { method: "POST", body: JSON.stringify(body) });
  }

  uploadDataSourceUpdate(id: string, body: { staging_key: string; expected_updated_at: unknown }) {
    return this.request(this.dataSource(id, "/upload/update"), { method: "POST", body: JSON.stringify(body) });
  }

  uploadDataSourceStatus(id: string) {
    return this.request(this.dataSource(id, "/upload/status"));
  }
}

export const PORT_WAIT_MS = 10_000;

/** Asks the report tab for the local backend's port and secret: the report page has no bridge of its own. */
export const parentPortSource: PortSource = {
  getBackend: () =>
    new Promise<LocalBackend>((resolve, reject) => {
      const onMessage = (event: MessageEvent) => {
        const data = event.data as { type?: unknown; version?: unknown; port?: unknown; secret?: unknown } | null;
        if (event.source !== window.parent || !isTrustedActivityParent(event.origin)) return;
        if (data?.type !== "tarnwick:report-port" || data.version !== 1 || typeof data.port !== "number") return;
        if (typeof data.secret !== "string") return;
        finish();
        resolve({ port: data.port, secret: data.secret });
      };
      const timer = setTimeout(() => {
        finish();
        reject(new Error(REPORTS_API_TEXTS.notConfigured));
      }, PORT_WAIT_MS);
      const finish = () => {
        clearTimeout(timer);
        window.removeEventListener("message", onMessage);
      };
      window.addEventListener("message", onMessage);
      postToParent({ type: "tarnwick:report-port-request" });
    }),
};

export const reportsApi = new ReportsApiService(parentPortSource);
