// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { advance } from "../../testKit/advance.ts";
import { SPLASH_TEXTS, StartupProgress } from "./StartupProgress.tsx";

const value = () => Number(screen.getByRole("progressbar").getAttribute("aria-valuenow"));

describe("StartupProgress", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("with the backend ready at once goes 75 to 100 in 250 ms and completes at 750 ms", async () => {
    const done = vi.fn();
    render(<StartupProgress backendReady onComplete={done} />);
    expect(value()).toBe(75);
    const seen: number[] = [];
    for (let i = 0; i < 5; i++) {
      await advance(50);
      seen.push(value());
    }
    expect(seen).toEqual([80, 85, 90, 95, 100]);
    expect(screen.getByText(SPLASH_TEXTS.ready)).toBeTruthy();
    await advance(499);
    expect(done).not.toHaveBeenCalled();
    await advance(1);
    expect(done).toHaveBeenCalledOnce();
    await advance(2000);
    expect(done).toHaveBeenCalledOnce();
  });

  it("holds at 95 after about 28.5 s, then continues from 96", async () => {
    const done = vi.fn();
    const view = render(<StartupProgress backendReady={false} onComplete={done} />);
    expect(screen.getByText(SPLASH_TEXTS.starting)).toBeTruthy();
    await advance(150 * 189);
    expect(value()).toBe(94.5);
    await advance(150);
    expect(value()).toBe(95);
    expect(screen.getByText(SPLASH_TEXTS.held)).toBeTruthy();
    expect(screen.getByText(SPLASH_TEXTS.initializing)).toBeTruthy();
    await advance(10000);
    expect(value()).toBe(95);
    view.rerender(<StartupProgress backendReady onComplete={done} />);
    expect(value()).toBe(96);
    await advance(50);
    expect(value()).toBe(100);
    await advance(500);
    expect(done).toHaveBeenCalledOnce();
  });
});
