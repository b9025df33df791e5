import type { Clock } from "./clock.js";

// Wrong second-factor codes are counted twice: per pending sign-in, which is spent after a few,
// and per account over a sliding window, so signing in again does not buy fresh guesses.
export const SECOND_FACTOR_LIMITS = { perSignIn: 5, perAccount: 10, windowMs: 15 * 60 * 1000 } as const;

export class SecondFactorAttempts {
  private readonly bySignIn = new Map<string, number>();
  private readonly byAccount = new Map<string, number[]>();

  constructor(
    private readonly clock: Clock,
    private readonly limits = SECOND_FACTOR_LIMITS,
  ) {}

  private recent(userId: string): number[] {
    const since = this.clock.now() - this.limits.windowMs;
    const kept = (this.byAccount.get(userId) ?? []).filter((at) => at > since);
    if (kept.length === 0) this.byAccount.delete(userId);
    else this.byAccount.set(userId, kept);
    return kept;
  }

  /** True while the account has used up its wrong codes for the window. */
  accountLocked(userId: string): boolean {
    return this.recent(userId).length >= this.limits.perAccount;
  }

  /** Counts a wrong code; true when the pending sign-in has now used up its tries. */
  failed(signInKey: string, userId: string): boolean {
    this.byAccount.set(userId, [...this.recent(userId), this.clock.now()]);
    const count = (this.bySignIn.get(signInKey) ?? 0) + 1;
    if (count >= this.limits.perSignIn) {
      this.bySignIn.delete(signInKey);
      return true;
    }
    this.bySignIn.set(signInKey, count);
    return false;
  }

  forget(signInKey: string): void {
    this.bySignIn.delete(signInKey);
  }
}
