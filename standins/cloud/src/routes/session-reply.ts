import type { FastifyReply, FastifyRequest } from "fastify";
import type { Profile } from "../accounts.js";
import { REFRESH_TOKEN_LIFE_MS, type ClientInfo, type IssuedSession } from "../sessions.js";

// How a session reaches the client: the desktop gets the refresh token in the answer (it keeps
// it in the keyring and sends it back as X-Refresh-Token); a browser gets it as an HttpOnly
// cookie that page scripts cannot read.
export const REFRESH_COOKIE = "tw_refresh";
export const REFRESH_COOKIE_PATH = "/api/v1/auth";

export interface SessionData {
  token: string;
  refreshToken?: string;
  user?: Profile;
  sessionNotice?: { message: string };
}

export function sessionData(reply: FastifyReply, client: ClientInfo, issued: IssuedSession, user?: Profile): SessionData {
  const data: SessionData = { token: issued.token };
  if (client.kind === "desktop") data.refreshToken = issued.refreshToken;
  else {
    reply.setCookie(REFRESH_COOKIE, issued.refreshToken, {
      path: REFRESH_COOKIE_PATH,
      httpOnly: true,
      sameSite: "strict",
      maxAge: Math.floor(REFRESH_TOKEN_LIFE_MS / 1000),
    });
  }
  if (user) data.user = user;
  if (issued.sessionNotice) data.sessionNotice = issued.sessionNotice;
  return data;
}

export function clearRefreshCookie(reply: FastifyReply): void {
  reply.clearCookie(REFRESH_COOKIE, { path: REFRESH_COOKIE_PATH, httpOnly: true, sameSite: "strict" });
}

/** The refresh token a request presents: the desktop's header, else the browser's cookie. */
export function presentedRefreshToken(request: FastifyRequest): string | undefined {
  const header = request.headers["x-refresh-token"];
  const fromHeader = typeof header === "string" ? header.trim() : "";
  return fromHeader || request.cookies[REFRESH_COOKIE] || undefined;
}
