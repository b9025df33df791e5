// Starts the built stand-in in the test's process and talks to it as clients do.
import { startCloudServer, type CloudServer } from "../src/server.js";
import type { CloudOptions } from "../src/options.js";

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
