// The page's side of the app lock and the local-data reset.
import {
  appLockChange,
  appLockDisable,
  appLockEnable,
  appLockStatus,
  appLockUnlock,
  onNativeEvent,
  resetLocalData as resetLocalDataCommand,
  type AppLockStatus,
  type UnlistenFn,
} from "../../shared/native/index.ts";

export type { AppLockStatus };

export const MASTER_PASSWORD_MIN_LENGTH = 8;
export const MASTER_PASSWORD_MAX_LENGTH = 128;
export const NO_DESKTOP_ANSWER = "The desktop app did not respond. Try again.";
export const STATUS_POLL_MS = 2000;
export const PERSISTED_CLEAR_CAP_MS = 3000;

/** Runs a native call; every rejection becomes an Error with the native text. */
export async function invokeDesktop<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (failure) {
    if (failure instanceof Error) throw failure;
    if (typeof failure === "string" && failure !== "") throw new Error(failure, { cause: failure });
    throw new Error(NO_DESKTOP_ANSWER, { cause: failure });
  }
}

export const getAppLockStatus = () => invokeDesktop(appLockStatus);
export const enableAppLock = async (password: string) => void (await invokeDesktop(() => appLockEnable(password)));
export const changeMasterPassword = async (current: string, next: string) =>
  void (await invokeDesktop(() => appLockChange(current, next)));
export const disableAppLock = async (current: string) => void (await invokeDesktop(() => appLockDisable(current)));
export const unlockApp = async (password: string) => void (await invokeDesktop(() => appLockUnlock(password)));

export function onAppLockChanged(callback: (status: AppLockStatus) => void): Promise<UnlistenFn> {
  return invokeDesktop(() => onNativeEvent("app-lock-changed", callback));
}

/** Bounds counted in code points, as the native side counts them. */
export function validateMasterPassword(password: string): string | undefined {
  const length = [...password].length;
  if (length < MASTER_PASSWORD_MIN_LENGTH) return `The password must be at least ${MASTER_PASSWORD_MIN_LENGTH} characters.`;
  if (length > MASTER_PASSWORD_MAX_LENGTH) return `The password must be at most ${MASTER_PASSWORD_MAX_LENGTH} characters.`;
  return undefined;
}

export function isAppLockedError(error: unknown): boolean {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message.startsWith("Tarnwick is locked");
}

export function parseRetryAfterSeconds(text: string): number | undefined {
  const match = /try again in (\d+) seconds?/i.exec(text);
  return match ? Number(match[1]) : undefined;
}

function abortError(): Error {
  return new DOMException("Aborted", "AbortError");
}

/** Resolves once the application is unlocked; the signal cancels the wait. */
export function waitForUnlock(signal?: AbortSignal): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    let settled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let unlisten: UnlistenFn | undefined;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      void unlisten?.();
      outcome();
    };
    const onAbort = () => finish(() => reject(abortError()));
    signal?.addEventListener("abort", onAbort);
    const poll = () => {
      if (settled) return;
      getAppLockStatus()
        .then((status) => {
          if (status.unlocked) finish(resolve);
        })
        .catch(() => undefined)
        .finally(() => {
          if (!settled) timer = setTimeout(poll, STATUS_POLL_MS);
        });
    };
    onAppLockChanged((status) => {
      if (status.unlocked) finish(resolve);
    })
      .then((stop) => {
        if (settled) void stop();
        else unlisten = stop;
      })
      .catch(() => undefined)
      .finally(poll);
  });
}

export interface ResetDependencies {
  /** Deletes every persisted store record and stops persistence. */
  clearPersistedData: () => Promise<unknown>;
}

/** Wipes what the page keeps, then asks the native side to reset and restart. */
export async function resetLocalData(deps: ResetDependencies): Promise<void> {
  let cap: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([
    deps.clearPersistedData().catch(() => undefined),
    new Promise((resolve) => {
      cap = setTimeout(resolve, PERSISTED_CLEAR_CAP_MS);
    }),
  ]);
  clearTimeout(cap);
  for (const storage of [() => localStorage, () => sessionStorage]) {
    try {
      storage().clear();
    } catch {
      // A storage the page cannot reach holds nothing to clear.
    }
  }
  await invokeDesktop(resetLocalDataCommand);
}
