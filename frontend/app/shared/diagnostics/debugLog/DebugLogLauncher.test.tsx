// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEBUG_LOGS, DebugLogLauncher } from "./DebugLogLauncher.tsx";

describe("DebugLogLauncher", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(navigator, "platform", "get").mockReturnValue("Linux x86_64");
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const chord = () => fireEvent.keyDown(window, { key: "D", ctrlKey: true, shiftKey: true });

  it("shows the button after Ctrl+Shift+D then l within a second", () => {
    render(<DebugLogLauncher />);
    chord();
    vi.advanceTimersByTime(900);
    fireEvent.keyDown(window, { key: "l" });
    expect(screen.getByRole("button", { name: DEBUG_LOGS })).toBeTruthy();
  });

  it("ignores an L that comes too late, or without the chord", () => {
    render(<DebugLogLauncher />);
    fireEvent.keyDown(window, { key: "L" });
    chord();
    vi.advanceTimersByTime(1001);
    fireEvent.keyDown(window, { key: "L" });
    fireEvent.keyDown(window, { key: "D", metaKey: true, shiftKey: true });
    fireEvent.keyDown(window, { key: "L" });
    expect(screen.queryByRole("button", { name: DEBUG_LOGS })).toBeNull();
  });
});
