import { beforeEach, describe, expect, it } from "vitest";
import { installStorages } from "../../../../testKit/fakeBridge.ts";
import { RECENT_CONNECTIONS_KEY, clearRecentConnections, readRecentConnections, rememberConnection } from "./recentConnections.ts";

describe("recent connections", () => {
  beforeEach(() => installStorages());

  it("keeps at most 5, newest first, never the same id twice", () => {
    for (const id of ["a", "b", "c", "d", "e", "f"]) rememberConnection(id, id.toUpperCase(), new Date(`2026-01-0${"abcdef".indexOf(id) + 1}T00:00:00Z`));
    rememberConnection("d", "D again", new Date("2026-02-01T00:00:00Z"));
    expect(readRecentConnections().map((e) => [e.id, e.name])).toEqual([
      ["d", "D again"],
      ["f", "F"],
      ["e", "E"],
      ["c", "C"],
      ["b", "B"],
    ]);
    expect(readRecentConnections()[0]?.lastAccessed).toBe("2026-02-01T00:00:00.000Z");
  });

  it.each([["not json"], ['{"id":"x"}'], ['[{"id":1,"name":"x"}]']])("reads a damaged list %j as empty", (stored) => {
    localStorage.setItem(RECENT_CONNECTIONS_KEY, stored);
    expect(readRecentConnections()).toEqual([]);
  });

  it("Clear All removes the key", () => {
    rememberConnection("a", "A");
    clearRecentConnections();
    expect(localStorage.getItem(RECENT_CONNECTIONS_KEY)).toBeNull();
  });
});
