// Re-authentication: sensitive account operations carry a short-lived token
// the user earns with the password (and a code when two-factor is on). One
// token is cached per page; at most one confirmation is asked at a time.
import { create } from "zustand";
import { isApiRequestError } from "../../../../shared/cloud/errors.ts";
import { accountSecurityService } from "./accountServices.ts";

export const REAUTH_LIFETIME_CAP_MS = 300_000;
export const REAUTH_MARGIN_MS = 10_000;
export const REAUTH_TEXTS = {
  expiredNotice: "Your confirmation expired. Confirm it’s you again to continue.",
  cancelled: "Confirmation cancelled",
} as const;

export class ReauthCancelledError extends Error {
  override readonly name = "ReauthCancelledError";
  constructor() {
    super(REAUTH_TEXTS.cancelled);
  }
}

export interface ReauthRequest {
  title?: string;
  description?: string;
  notice?: string;
  confirmLabel?: string;
  twoFactorEnabled?: boolean;
  requireMfa?: boolean;
}

interface OpenRequest extends ReauthRequest {
  number: number;
  resolve: (token: string) => void;
  reject: (error: unknown) => void;
}

interface CachedToken {
  token: string;
  expiresAt: number;
  mfa: boolean;
}

export const useReauthStore = create<{ open: OpenRequest | null }>()(() => ({ open: null }));

let cache: CachedToken | null = null;
let requestNumber = 0;

export function dropReauthCache(): void {
  cache = null;
}

/** The cache's expiry: the reply's time when it parses and lies ahead, at most five minutes, less the margin. */
export function reauthExpiry(expiresAt: string | undefined, now = Date.now()): number {
  const cap = now + REAUTH_LIFETIME_CAP_MS;
  const parsed = expiresAt ? Date.parse(expiresAt) : Number.NaN;
  const until = Number.isFinite(parsed) && parsed > now ? Math.min(parsed, cap) : cap;
  return until - REAUTH_MARGIN_MS;
}

export function requestReauthToken(request: ReauthRequest = {}): Promise<string> {
  if (cache && cache.expiresAt <= Date.now()) cache = null;
  if (cache && (!request.requireMfa || cache.mfa)) return Promise.resolve(cache.token);
  const previous = useReauthStore.getState().open;
  if (previous) previous.reject(new ReauthCancelledError());
  return new Promise<string>((resolve, reject) => {
    useReauthStore.setState({ open: { ...request, number: ++requestNumber, resolve, reject } });
  });
}

export function cancelReauth(): void {
  const open = useReauthStore.getState().open;
  useReauthStore.setState({ open: null });
  open?.reject(new ReauthCancelledError());
}

/** The dialog's submit: earns a token, caches it and answers the open request. Failures propagate to the dialog. */
export async function confirmReauth(password: string, code: string | undefined): Promise<void> {
  const open = useReauthStore.getState().open;
  const answer = await accountSecurityService.reauthenticate(password, code);
  cache = { token: answer.reauthToken, expiresAt: reauthExpiry(answer.expiresAt), mfa: code !== undefined };
  if (useReauthStore.getState().open === open) useReauthStore.setState({ open: null });
  open?.resolve(answer.reauthToken);
}

const isReauthRefusal = (error: unknown) => isApiRequestError(error) && (error.code === "REAUTH_REQUIRED" || error.code === "REAUTH_INVALID");

export async function withReauth<T>(request: ReauthRequest, action: (token: string) => Promise<T>): Promise<T> {
  const token = await requestReauthToken(request);
  try {
    return await action(token);
  } catch (error) {
    if (!isReauthRefusal(error)) throw error;
    cache = null;
    const again = await requestReauthToken({ ...request, notice: REAUTH_TEXTS.expiredNotice });
    return action(again);
  }
}

export function resetReauthForTests(): void {
  cache = null;
  useReauthStore.setState({ open: null });
}
