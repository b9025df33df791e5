import { describe, expect, it } from "vitest";
import { captureLastValue, LAST_VALUE } from "../src/shell/last-value.js";

const DEFAULT_SCRIPT = `// Shell Query:
db.getCollection("orders").find({});

// Or using shorthand:
// db.orders.find({ status: "active" });`;

describe("capturing a script's last value", () => {
  it.each([
    ["a plain expression", "db.orders.find({})", `${LAST_VALUE} = (db.orders.find({})); void 0`],
    ["comments after the last statement", DEFAULT_SCRIPT, `// Shell Query:\n${LAST_VALUE} = (db.getCollection("orders").find({})); void 0`],
    ["a shell command before it", "use shop\ndb.orders.find()", `use shop\n${LAST_VALUE} = (db.orders.find()); void 0`],
    ["a script ending in a loop", "for (const d of [1]) print(d)", null],
    ["only comments", "// nothing to run", null],
  ])("%s", (_case, script, expected) => {
    expect(captureLastValue(script)).toBe(expected);
  });
});
