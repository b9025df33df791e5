// Each operation's time limit: maxTimeMS or the server's default, answered with the server's time-limit error.
import { ErrorCodes, MongoError, NeedsTime, fail } from "../errors.js";

export { NeedsTime };

export const DEFAULT_MAX_TIME_MS = 60000;
const INT32_MAX = 2147483647;

export function timeLimitExceeded(): MongoError {
  return new MongoError(ErrorCodes.MaxTimeMSExpired, "operation exceeded time limit");
}

export class Budget {
  readonly deadline: number;

  constructor(readonly limitMS: number) {
    this.deadline = performance.now() + limitMS;
  }

  // The limit a command asks for; none or 0 leaves the server's default.
  static of(maxTimeMS: unknown, defaultMS: number): Budget {
    if (maxTimeMS === undefined || maxTimeMS === null) return new Budget(defaultMS);
    const n = Number((maxTimeMS as { valueOf(): unknown }).valueOf());
    if (!Number.isInteger(n) || n < 0 || n > INT32_MAX) fail("BadValue", `${String(maxTimeMS)} value for maxTimeMS is out of range [0, ${INT32_MAX}]`);
    return new Budget(n === 0 ? defaultMS : n);
  }

  remaining(): number {
    return this.deadline - performance.now();
  }

  check(): void {
    if (this.remaining() <= 0) throw timeLimitExceeded();
  }
}


let active: Budget | undefined;

// The budget of the operation whose synchronous part runs now.
export function activeBudget(): Budget | undefined {
  return active;
}

// Hooks told when an operation's wait ran out, so that what still works for it can be stopped.
const onExpiry: (() => void)[] = [];

export function whenAnOperationExpires(hook: () => void): void {
  onExpiry.push(hook);
}

// Runs fn within the budget synchronously; a wait it asks for is thrown as NeedsTime for runBounded to take.
export function withBudget<T>(budget: Budget, fn: () => T): T {
  const outer = active;
  active = budget;
  try {
    budget.check();
    return fn();
  } finally {
    active = outer;
  }
}

// Runs fn within the budget, again after each wait it asks for; fn must change nothing before it can finish.
// The budget is active only while fn runs synchronously: an asynchronous fn bounds its later parts itself.
export async function runBounded<T>(budget: Budget, fn: () => T | Promise<T>): Promise<T> {
  for (;;) {
    const outer = active;
    let waitFor: Promise<void>;
    try {
      let result: T | Promise<T>;
      active = budget;
      try {
        budget.check();
        result = fn();
      } finally {
        active = outer;
      }
      return await result;
    } catch (err) {
      if (!(err instanceof NeedsTime)) throw err;
      waitFor = err.pending;
    }
    let timer: NodeJS.Timeout | undefined;
    const expired = new Promise<"expired">((resolve) => {
      timer = setTimeout(() => resolve("expired"), Math.max(0, budget.remaining()));
    });
    const outcome = await Promise.race([waitFor.then(() => "ready" as const), expired]);
    clearTimeout(timer);
    if (outcome === "expired") {
      for (const hook of onExpiry) hook();
      throw timeLimitExceeded();
    }
  }
}
