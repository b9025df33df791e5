// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useActivityCenterStore } from "../../../state/activityCenterStore.ts";
import { ACTIVITY_COLLAPSED_PX, ExplorerColumn, LAYOUT_TEXTS } from "./MainLayout.tsx";

const separator = () => screen.getByRole("separator", { name: LAYOUT_TEXTS.resizeActivity });
const height = () => separator().getAttribute("aria-valuenow");

describe("the explorer column's activity panel", () => {
  beforeEach(() => useActivityCenterStore.getState().setExpanded(true));
  afterEach(cleanup);

  it("starts at 38%; the keys move it by 5 within 22 and 65, Home and End go to the ends", () => {
    render(<ExplorerColumn explorer={<p>tree</p>} />);
    expect(height()).toBe("38");
    const steps: [string, string][] = [
      ["ArrowUp", "43"],
      ["ArrowDown", "38"],
      ["End", "65"],
      ["ArrowUp", "65"],
      ["Home", "22"],
      ["ArrowDown", "22"],
    ];
    for (const [key, expected] of steps) {
      fireEvent.keyDown(separator(), { key });
      expect([key, height()]).toEqual([key, expected]);
    }
  });

  it("collapsed, it has no separator and is 44 px high", () => {
    useActivityCenterStore.getState().setExpanded(false);
    render(<ExplorerColumn explorer={<p>tree</p>} />);
    expect(screen.queryByRole("separator")).toBeNull();
    expect((screen.getByRole("region", { name: "Activity" }).parentElement as HTMLElement).style.height).toBe(`${ACTIVITY_COLLAPSED_PX}px`);
  });
});
