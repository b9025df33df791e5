// The service's idea of now. Tests move it (offset or fixed time) to expire codes and tokens
// without waiting; everything that dates or expires something reads it.
export class Clock {
  private offsetMs = 0;
  private fixedMs: number | null = null;

  now(): number {
    return this.fixedMs ?? Date.now() + this.offsetMs;
  }

  nowSeconds(): number {
    return Math.floor(this.now() / 1000);
  }

  iso(ms = this.now()): string {
    return new Date(ms).toISOString();
  }

  /** Runs ahead (or behind) real time by this much. */
  setOffset(ms: number): void {
    this.fixedMs = null;
    this.offsetMs = ms;
  }

  /** Stands still at this time until set again or reset. */
  setFixed(ms: number): void {
    this.fixedMs = ms;
  }

  reset(): void {
    this.offsetMs = 0;
    this.fixedMs = null;
  }

  state(): { now: string; offsetMs: number; fixed: boolean } {
    return { now: this.iso(), offsetMs: this.fixedMs === null ? this.offsetMs : this.fixedMs - Date.now(), fixed: this.fixedMs !== null };
  }
}
