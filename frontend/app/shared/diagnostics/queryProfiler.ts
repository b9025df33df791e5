import { setTransportProfiler } from "../localBackend/transportProfiler.ts";
import { saveTextFile } from "./saveTextFile.ts";

// Opt-in timing of each query from the click to the first paint. Switched on
// by localStorage "tarnwick:query-profile" = "1"; off, every call is a no-op.
export const PROFILE_STORAGE_KEY = "tarnwick:query-profile";
export const PROFILE_FILE_NAME = "tarnwick-query-profile.json";
const MAX_EVENTS = 4000;
const DROP_WHEN_FULL = 500;
const MAX_TRACKED = 100;
const MAX_TIMING_ENTRIES = 60;
const PAINT_FALLBACK_MS = 250;

export interface ProfileEvent {
  traceId: string;
  stage: string;
  start: number;
  duration: number;
  metadata?: Record<string, unknown>;
}

export interface Span {
  traceId: string;
  stage: string;
  start: number;
}

// Maps that forget their oldest key beyond a size.
function remember<K, V>(map: Map<K, V>, key: K, value: V) {
  map.delete(key);
  map.set(key, value);
  if (map.size > MAX_TRACKED) map.delete(map.keys().next().value as K);
}

function now(): number {
  return performance.now();
}

function heap(): Record<string, number> | null {
  const memory = (performance as { memory?: { usedJSHeapSize: number; totalJSHeapSize: number } }).memory;
  return memory ? { usedJSHeapSize: memory.usedJSHeapSize, totalJSHeapSize: memory.totalJSHeapSize } : null;
}

export class QueryProfiler {
  private on = false;
  private events: ProfileEvent[] = [];
  private counter = 0;
  private latestTrace: string | null = null;
  private tabs = new Map<string, string>();
  private begins = new Map<string, number>();
  private painted = new Set<string>();
  private results = new WeakMap<object, string>();
  private observer: PerformanceObserver | null = null;

  get enabled(): boolean {
    return this.on;
  }

  enable() {
    this.on = true;
    if (this.observer || typeof PerformanceObserver === "undefined") return;
    if (!PerformanceObserver.supportedEntryTypes?.includes("longtask")) return;
    this.observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (this.latestTrace) {
          this.record(this.latestTrace, "browser.longtask", entry.startTime, entry.duration, {
            attribution: "most-recent-query-at-observation",
          });
        }
      }
    });
    this.observer.observe({ entryTypes: ["longtask"] });
  }

  disable() {
    this.on = false;
    this.observer?.disconnect();
    this.observer = null;
  }

  clear() {
    this.events = [];
    this.latestTrace = null;
    this.tabs.clear();
    this.begins.clear();
    this.painted.clear();
    this.results = new WeakMap();
  }

  read() {
    return {
      version: 1,
      timeOrigin: performance.timeOrigin,
      enabled: this.on,
      events: this.events.map((e) => ({ ...e, ...(e.metadata ? { metadata: { ...e.metadata } } : {}) })),
    };
  }

  async download() {
    await saveTextFile(PROFILE_FILE_NAME, JSON.stringify(this.read(), null, 2));
  }

  begin(scope = "query", tabId?: string): string | undefined {
    if (!this.on) return undefined;
    this.counter += 1;
    const traceId = `tw-${Date.now().toString(36)}-${this.counter}`;
    const start = now();
    this.latestTrace = traceId;
    if (tabId !== undefined) remember(this.tabs, tabId, traceId);
    remember(this.begins, traceId, start);
    this.record(traceId, "query.begin", start, 0, { scope });
    const memory = heap();
    if (memory) this.record(traceId, "memory.begin", start, 0, memory);
    return traceId;
  }

  forTab(tabId: string): string | undefined {
    return this.tabs.get(tabId);
  }

  latest(): string | undefined {
    return this.latestTrace ?? undefined;
  }

  attach<T extends object>(result: T, traceId: string | undefined): T {
    if (this.on && traceId) this.results.set(result, traceId);
    return result;
  }

  forData(result: object): string | undefined {
    return this.results.get(result);
  }

  start(traceId: string | undefined, stage: string): Span | undefined {
    if (!this.on || !traceId) return undefined;
    return { traceId, stage, start: now() };
  }

  end(span: Span | undefined, metadata?: Record<string, unknown>) {
    if (!this.on || !span) return;
    this.record(span.traceId, span.stage, span.start, now() - span.start, metadata);
  }

  record(traceId: string | undefined, stage: string, start: number, duration: number, metadata?: Record<string, unknown>) {
    if (!this.on || !traceId) return;
    if (this.events.length >= MAX_EVENTS) this.events.splice(0, DROP_WHEN_FULL);
    const event: ProfileEvent = { traceId, stage, start, duration };
    if (metadata) event.metadata = metadata;
    this.events.push(event);
  }

  measure<T>(traceId: string | undefined, stage: string, work: () => T, metadata?: Record<string, unknown>): T {
    const span = this.start(traceId, stage);
    try {
      return work();
    } finally {
      this.end(span, metadata);
    }
  }

  async measureAsync<T>(traceId: string | undefined, stage: string, work: () => Promise<T>, metadata?: Record<string, unknown>) {
    const span = this.start(traceId, stage);
    try {
      return await work();
    } finally {
      this.end(span, metadata);
    }
  }

  /** Records the backend's own stages from a server-timing header. */
  serverTiming(traceId: string | undefined, header: string | null | undefined) {
    if (!this.on || !traceId || !header) return;
    const at = now();
    for (const entry of header.split(",").slice(0, MAX_TIMING_ENTRIES)) {
      const [rawName, ...params] = entry.split(";");
      const name = rawName?.trim() ?? "";
      if (!name.startsWith("backend_")) continue;
      const dur = params.map((p) => p.trim()).find((p) => p.startsWith("dur="));
      const duration = dur === undefined ? Number.NaN : Number(dur.slice(4));
      if (!Number.isFinite(duration)) continue;
      this.record(traceId, `server.${name}`, at, duration, { clock: "server-duration-only", overlapping: true });
    }
  }

  commit(result: object, component: string, span: Span | undefined, mode: string) {
    if (!this.on) return;
    const traceId = this.results.get(result);
    if (!traceId) return;
    this.end(span, {
      component,
      mode,
      cpuOnly: false,
      includes: `${component} render, descendants' commit and scheduling`,
    });
    this.record(traceId, `${component}.commit`, now(), 0, { mode });
    if (component !== "result" || this.painted.has(traceId)) return;
    this.painted.add(traceId);
    const begun = this.begins.get(traceId) ?? now();
    let done = false;
    const finish = (approximation: string) => {
      if (done) return;
      done = true;
      this.record(traceId, "query.to_paint_opportunity", begun, now() - begun, { approximation });
      const memory = heap();
      if (memory) this.record(traceId, "memory.paint_opportunity", now(), 0, memory);
    };
    const timer = setTimeout(() => finish("commit-timeout-fallback"), PAINT_FALLBACK_MS);
    if (typeof requestAnimationFrame === "function") {
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          clearTimeout(timer);
          finish("double-requestAnimationFrame");
        }),
      );
    }
  }
}

export const queryProfiler = new QueryProfiler();

declare global {
  interface Window {
    __TARNWICK_QUERY_PROFILE__?: QueryProfiler;
  }
}

if (typeof window !== "undefined") {
  window.__TARNWICK_QUERY_PROFILE__ = queryProfiler;
  try {
    if (localStorage.getItem(PROFILE_STORAGE_KEY) === "1") queryProfiler.enable();
  } catch {
    // No storage: profiling stays off.
  }
}

// The backend client's transport stages join the query's trace.
setTransportProfiler({
  enabled: () => queryProfiler.enabled,
  forTab: (tabId) => queryProfiler.forTab(tabId),
  start: (traceId, stage) => queryProfiler.start(traceId, stage) ?? { traceId, stage, start: performance.now() },
  end: (span, metadata) => queryProfiler.end(span as Span, metadata),
  serverTiming: (traceId, header) => queryProfiler.serverTiming(traceId, header),
  attach: (result, traceId) => {
    if (result !== null && typeof result === "object") queryProfiler.attach(result, traceId);
  },
});
