// The query profiler as the transport sees it. The profiler installs itself
// with setTransportProfiler; while none is installed, or it is disabled, the
// transport records nothing and does no extra work.
export interface ProfileSpan {
  readonly traceId: string;
  readonly stage: string;
}

export interface TransportProfiler {
  enabled: () => boolean;
  forTab: (tabId: string) => string | undefined;
  start: (traceId: string, stage: string) => ProfileSpan;
  end: (span: ProfileSpan, metadata?: Record<string, unknown>) => void;
  serverTiming: (traceId: string, header: string) => void;
  attach: (result: unknown, traceId: string) => void;
  /** The newest trace; the persistence engine records its writes under it. */
  latest?: () => string | undefined;
}

let installed: TransportProfiler | null = null;

export function setTransportProfiler(profiler: TransportProfiler | null): void {
  installed = profiler;
}

/** The installed profiler when it is on, else null. */
export function activeProfiler(): TransportProfiler | null {
  return installed && installed.enabled() ? installed : null;
}
