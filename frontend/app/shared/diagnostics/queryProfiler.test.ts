// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { QueryProfiler } from "./queryProfiler.ts";

describe("queryProfiler", () => {
  afterEach(() => vi.useRealTimers());

  it("records nothing while off, but still runs measured work", async () => {
    const p = new QueryProfiler();
    expect(p.begin()).toBeUndefined();
    expect(p.measure("tw-x", "stage", () => 4)).toBe(4);
    expect(await p.measureAsync("tw-x", "stage", async () => 5)).toBe(5);
    p.serverTiming("tw-x", "backend_find;dur=3");
    expect(p.read().events).toEqual([]);
  });

  it("makes tw- trace ids per tab and records only backend_ server timings", () => {
    const p = new QueryProfiler();
    p.enable();
    const first = p.begin("query", "tab-1");
    const second = p.begin("aggregate", "tab-2");
    expect(first).toMatch(/^tw-[0-9a-z]+-1$/);
    expect(second).toMatch(/-2$/);
    expect(p.forTab("tab-1")).toBe(first);
    expect(p.latest()).toBe(second);
    p.serverTiming(second, "backend_find;dur=12.5, cache;dur=3, backend_bad, backend_x;desc=y");
    const server = p.read().events.filter((e) => e.stage.startsWith("server."));
    expect(server).toEqual([
      expect.objectContaining({ stage: "server.backend_find", duration: 12.5, metadata: { clock: "server-duration-only", overlapping: true } }),
    ]);
  });

  it("drops the oldest 500 events when 4000 are stored", () => {
    const p = new QueryProfiler();
    p.enable();
    for (let i = 0; i < 4001; i++) p.record("tw-a", `s${i}`, i, 0);
    const events = p.read().events;
    expect(events).toHaveLength(3501);
    expect(events[0]?.stage).toBe("s500");
  });

  it("times a result's first paint once, falling back after 250 ms", () => {
    vi.useFakeTimers();
    vi.stubGlobal("requestAnimationFrame", () => 0);
    const p = new QueryProfiler();
    p.enable();
    const trace = p.begin();
    const result = p.attach({ docs: [] }, trace);
    expect(p.forData(result)).toBe(trace);
    p.commit(result, "result", p.start(trace, "result.render"), "mount");
    p.commit(result, "result", p.start(trace, "result.render"), "update");
    vi.advanceTimersByTime(250);
    const paint = p.read().events.filter((e) => e.stage === "query.to_paint_opportunity");
    expect(paint).toHaveLength(1);
    expect(paint[0]?.metadata).toEqual({ approximation: "commit-timeout-fallback" });
    expect(p.read().events.filter((e) => e.stage === "result.commit")).toHaveLength(2);
    vi.unstubAllGlobals();
  });

  it("prefers two animation frames when they come", () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    const p = new QueryProfiler();
    p.enable();
    const trace = p.begin();
    const result = p.attach({}, trace);
    p.commit(result, "result", undefined, "mount");
    frames.shift()?.(0);
    frames.shift()?.(0);
    const paint = p.read().events.find((e) => e.stage === "query.to_paint_opportunity");
    expect(paint?.metadata).toEqual({ approximation: "double-requestAnimationFrame" });
    vi.unstubAllGlobals();
  });
});
