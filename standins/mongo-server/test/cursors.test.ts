// Cursor lifetimes and batch sizes, on a clock the test moves.
import { describe, expect, test } from "vitest";
import { Cursors, CURSOR_IDLE_MS, MAX_BATCH_BYTES } from "../src/engine/cursors.js";

describe("cursors", () => {
  test("an idle cursor closes after 10 minutes, a used one stays open", () => {
    let now = 0;
    const cursors = new Cursors(() => now);
    const docs = Array.from({ length: 10 }, (_, i) => ({ i }));
    const idle = cursors.first("db.c", docs, 1).cursor.id;
    const busy = cursors.first("db.c", docs, 1).cursor.id;
    now = CURSOR_IDLE_MS - 1;
    cursors.more(busy, 1);
    now = CURSOR_IDLE_MS + 1;
    cursors.sweep();
    expect(() => cursors.more(idle, 1)).toThrow(expect.objectContaining({ code: 43 }));
    expect(cursors.more(busy, 1).cursor.nextBatch).toEqual([{ i: 2 }]);
  });

  test("a getMore without batchSize stops at 16 MiB", () => {
    const big = "x".repeat(1024 * 1024);
    const docs = Array.from({ length: 40 }, (_, i) => ({ i, big }));
    const cursors = new Cursors();
    const first = cursors.first("db.c", docs, 0);
    const more = cursors.more(first.cursor.id, undefined);
    const batch = more.cursor.nextBatch!;
    expect(batch.length).toBeGreaterThan(10);
    expect(batch.length * (big.length + 20)).toBeLessThanOrEqual(MAX_BATCH_BYTES);
    expect(more.cursor.id.isZero()).toBe(false);
  });
});
