// The short notices that explain a sign-out on the next page: one signed-out
// notice, and the sign-in notices shown once the workspace opens.
export const SIGNED_OUT_NOTICE_KEY = "tarnwick:signed-out-notice";
export const SIGNED_IN_NOTICES_KEY = "tarnwick:signed-in-notices";
const MAX_SIGN_IN_NOTICES = 5;

export const NOTICE_TEXTS = {
  revoked: "You were signed out because your password changed or all sessions were ended.",
  replacedBrowser:
    "You were signed out because your account signed in on another browser. Tarnwick keeps one active browser session per account.",
  replacedDesktop:
    "You were signed out because your account signed in again somewhere else and this session was replaced. Sign in again to continue.",
  idle: (minutes: number) =>
    `You were signed out after ${minutes} minutes of inactivity. Change this in Settings → Sign-in & security.`,
  otherSessionTitle: "Your other session was signed out",
} as const;

export interface SignInNotice {
  title: string;
  message: string;
}

function storage(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

let pendingNotice: string | null = null;
let rewriteArmed = false;

function writeNotice(): void {
  if (pendingNotice === null) return;
  try {
    storage()?.setItem(SIGNED_OUT_NOTICE_KEY, pendingNotice);
  } catch {
    // the next page simply shows no notice
  }
}

export const signedOutNotice = {
  /** Writes the notice now and once more as the page goes, so the navigation keeps it. */
  store(text: string): void {
    pendingNotice = text;
    writeNotice();
    if (rewriteArmed || typeof window === "undefined") return;
    rewriteArmed = true;
    window.addEventListener("pagehide", writeNotice, { once: true });
    window.addEventListener("beforeunload", writeNotice, { once: true });
  },
  take(): string | null {
    try {
      const store = storage();
      const text = store?.getItem(SIGNED_OUT_NOTICE_KEY) ?? null;
      store?.removeItem(SIGNED_OUT_NOTICE_KEY);
      return text;
    } catch {
      return null;
    }
  },
};

const listeners = new Set<() => void>();

function readNotices(): SignInNotice[] {
  try {
    const parsed: unknown = JSON.parse(storage()?.getItem(SIGNED_IN_NOTICES_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(
      (n): n is SignInNotice =>
        n !== null && typeof n === "object" && typeof n.title === "string" && typeof n.message === "string",
    );
  } catch {
    return [];
  }
}

export const signInNotices = {
  add(notice: SignInNotice): void {
    const message = notice.message.trim();
    if (message === "") return;
    const list = readNotices();
    if (list.some((n) => n.message === message)) return;
    list.push({ title: notice.title, message });
    try {
      storage()?.setItem(SIGNED_IN_NOTICES_KEY, JSON.stringify(list.slice(-MAX_SIGN_IN_NOTICES)));
    } catch {
      return;
    }
    for (const listener of listeners) listener();
  },
  /** The first non-empty `sessionNotice.message` among the given replies. */
  fromReply(...replies: unknown[]): string | null {
    for (const reply of replies) {
      if (reply === null || typeof reply !== "object") continue;
      const notice = (reply as { sessionNotice?: unknown }).sessionNotice;
      if (notice === null || typeof notice !== "object") continue;
      const message = (notice as { message?: unknown }).message;
      if (typeof message === "string" && message.trim() !== "") return message.trim();
    }
    return null;
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  drain(show: (notice: { title: string; description: string }) => void): number {
    const list = readNotices();
    try {
      storage()?.removeItem(SIGNED_IN_NOTICES_KEY);
    } catch {
      // shown anyway
    }
    for (const notice of list) show({ title: notice.title, description: notice.message });
    return list.length;
  },
};

export function forgetPendingNoticeForTests(): void {
  pendingNotice = null;
}
