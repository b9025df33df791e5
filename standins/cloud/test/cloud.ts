// Starts the built stand-in in the test's process and talks to it as clients do.
import { startCloudServer, type CloudServer } from "../src/server.js";
import type { CloudOptions } from "../src/options.js";
import { until } from "./until.js";

export { until };

export const APP_ORIGIN = "app://localhost";
export const DESKTOP = { "X-Client-Type": "desktop", "X-Client-Platform": "linux", "X-App-Version": "1.0.6" };
export const WEB = { "X-Client-Type": "web", "X-Client-Platform": "web" };

export interface Answer {
  status: number;
  body: any;
  headers: Headers;
}

export class Cloud {
  private constructor(readonly server: CloudServer) {}

  static async start(options: CloudOptions = {}): Promise<Cloud> {
    return new Cloud(await startCloudServer({ testControls: true, ...options }));
  }

  get url(): string {
    return this.server.url;
  }

  async call(method: string, path: string, init: { body?: unknown; headers?: Record<string, string>; redirect?: RequestRedirect } = {}): Promise<Answer> {
    const headers = new Headers(init.headers);
    if (init.body !== undefined && !headers.has("content-type")) headers.set("content-type", "application/json");
    const response = await fetch(this.url + path, {
      method,
      headers,
      body: init.body === undefined ? undefined : typeof init.body === "string" ? init.body : JSON.stringify(init.body),
      redirect: init.redirect ?? "manual",
    });
    const text = await response.text();
    let body: unknown = text;
    try {
      body = text === "" ? null : JSON.parse(text);
    } catch {
      // not JSON: the text itself
    }
    return { status: response.status, body, headers: response.headers };
  }

  api(method: string, path: string, body?: unknown, headers: Record<string, string> = DESKTOP): Promise<Answer> {
    return this.call(method, "/api/v1" + path, { body, headers });
  }

  /** A test control; fails the test unless it succeeds. */
  async control(method: string, path: string, body?: unknown): Promise<any> {
    const answer = await this.call(method, "/__test" + path, { body });
    if (answer.status !== 200 || answer.body?.success !== true) throw new Error(`control ${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body.data;
  }

  seedUser(user: Record<string, unknown>): Promise<any> {
    return this.control("POST", "/users", { password: "correct horse", ...user });
  }

  advanceClock(ms: number): Promise<unknown> {
    return this.control("POST", "/clock", { advanceMs: ms });
  }

  async signIn(email: string, password = "correct horse", headers: Record<string, string> = DESKTOP): Promise<Answer> {
    return this.api("POST", "/auth/login", { email, password }, headers);
  }

  close(): Promise<void> {
    return this.server.close();
  }
}

export const bearer = (token: string, headers: Record<string, string> = DESKTOP) => ({ ...headers, Authorization: `Bearer ${token}` });

/** The refresh cookie a browser would keep from a Set-Cookie answer. */
export function refreshCookie(answer: Answer): string | null {
  const match = answer.headers.getSetCookie().map((line) => /^(tw_refresh=[^;]+)/.exec(line)).find(Boolean);
  return match ? match[1] : null;
}

/** A seeded, signed-in user with its own organisation. */
export interface Account {
  token: string;
  userId: string;
  ownOrg: string;
}

export async function signedInAccount(cloud: Cloud, email: string): Promise<Account> {
  await cloud.seedUser({ email });
  const token = (await cloud.signIn(email)).body.data.token as string;
  const me = (await cloud.api("GET", "/users/me", undefined, bearer(token))).body.data;
  return { token, userId: me.id ?? me._id, ownOrg: me.organizations.owned[0].orgId };
}

/** Headers of a call in an organisation (the account's own unless named). */
export const inOrganization = (who: Account, org = who.ownOrg) => ({ ...bearer(who.token), "X-Organization-Id": org });

/** Init, presigned address and the PUT as the upload dialog does them; answers the id and key. */
export async function stageUpload(cloud: Cloud, who: Account, bytes: Buffer, format: string, contentType: string, name = "Sales") {
  const init = await cloud.api("POST", "/data-sources/upload/init", { name, original_format: format, original_filename: `sales.${format}` }, inOrganization(who));
  if (init.status !== 200) throw new Error(`upload init: ${init.status} ${JSON.stringify(init.body)}`);
  const id = init.body.data.id as string;
  const signed = await cloud.api("POST", `/data-sources/${id}/upload/presigned-url`, { filename: `sales.${format}`, contentType, size: bytes.length }, inOrganization(who));
  if (signed.status !== 200) throw new Error(`presigned url: ${signed.status} ${JSON.stringify(signed.body)}`);
  const { presignedUrl, key } = signed.body.data as { presignedUrl: string; key: string };
  const put = await fetch(presignedUrl, { method: "PUT", headers: { "Content-Type": contentType }, body: new Uint8Array(bytes) });
  if (put.status !== 200) throw new Error(`storage put: ${put.status}`);
  return { id, key, presignedUrl, updatedAt: init.body.data.updated_at as number };
}

/** The upload's status once it is terminal. */
export function settledUpload(cloud: Cloud, who: Account, id: string): Promise<any> {
  return until(
    async () => (await cloud.api("GET", `/data-sources/${id}/upload/status`, undefined, inOrganization(who))).body.data,
    (status) => status.terminal === true,
  );
}

/** A CSV uploaded and ingested as a ready data source; answers its id. */
export async function readyCsvSource(cloud: Cloud, who: Account, csv: string, name: string): Promise<string> {
  const { id, key } = await stageUpload(cloud, who, Buffer.from(csv), "csv", "text/csv", name);
  await cloud.api("POST", `/data-sources/${id}/upload/complete`, { staging_key: key }, inOrganization(who));
  const status = await settledUpload(cloud, who, id);
  if (status.status !== "ready") throw new Error(`ingest of ${name}: ${JSON.stringify(status)}`);
  return id;
}
