// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { statsKey, useConnectionStore } from "../../../state/connectionStore.ts";
import { CollectionStatsHover, OPEN_DELAY_MS } from "./CollectionStatsHover.tsx";

describe("collection stats card", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useConnectionStore.setState({ detailedCollectionStatsCache: { [statsKey("c1", "shop", "orders")]: { data: { Count: 3 } } } } as never);
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("opens after the hover delay and goes away when the name is pressed to open its tab", () => {
    render(
      <CollectionStatsHover connectionId="c1" database="shop" collection="orders">
        <span>orders</span>
      </CollectionStatsHover>,
    );
    const name = screen.getByText("orders");
    fireEvent.mouseEnter(name.parentElement!);
    act(() => vi.advanceTimersByTime(OPEN_DELAY_MS));
    expect(screen.getByRole("group", { name: "orders" })).toBeTruthy();
    fireEvent.mouseDown(name);
    fireEvent.doubleClick(name);
    act(() => vi.advanceTimersByTime(OPEN_DELAY_MS * 4));
    expect(screen.queryByRole("group", { name: "orders" })).toBeNull();
  });
});
