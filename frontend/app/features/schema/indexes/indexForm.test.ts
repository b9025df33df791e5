import { describe, expect, it } from "vitest";
import { ALL_FIELDS_NEED_A_NAME, buildIndexSpec, emptyIndexForm, formOfIndex, type IndexForm } from "./indexForm.ts";

const form = (change: Partial<IndexForm>): IndexForm => ({ ...emptyIndexForm(), rows: [{ field: "a", kind: 1 }], ...change });

describe("buildIndexSpec", () => {
  it.each<[string, Partial<IndexForm>, unknown]>([
    ["an empty TTL sends no expireAfterSeconds", { ttl: "" }, { keys: [["a", 1]], unique: false, sparse: false, background: true }],
    ["the text 3600 sends the number 3600", { ttl: "3600" }, { keys: [["a", 1]], unique: false, sparse: false, background: true, expireAfterSeconds: 3600 }],
    [
      "a repeated field keeps the second choice",
      { rows: [{ field: "a", kind: 1 }, { field: "b", kind: 1 }, { field: " a ", kind: -1 }] },
      { keys: [["a", -1], ["b", 1]], unique: false, sparse: false, background: true },
    ],
    ["a name is sent trimmed", { name: " by_a ", unique: true }, { keys: [["a", 1]], name: "by_a", unique: true, sparse: false, background: true }],
  ])("%s", (_, change, spec) => {
    expect(buildIndexSpec(form(change))).toEqual({ spec });
  });

  it.each([
    ["a then b", [["a", 1], ["b", -1]]],
    ["integer-like names after others", [["b", 1], ["1", -1], ["0", 1]]],
  ] as const)("keeps %s in order", (_, keys) => {
    const built = buildIndexSpec(form({ rows: keys.map(([field, kind]) => ({ field, kind })) }));
    expect("spec" in built && built.spec.keys).toEqual(keys);
  });

  it.each(["", "   "])("a blank field (%j) gives the message and no index definition", (field) => {
    expect(buildIndexSpec(form({ rows: [{ field: "a", kind: 1 }, { field, kind: 1 }] }))).toEqual({ error: ALL_FIELDS_NEED_A_NAME });
  });
});

it("an edited index fills the form in its key order", () => {
  const filled = formOfIndex({ name: "ttl", key_pattern: [["b", -1], ["0", 1]], unique: true, sparse: false, background: false, expireAfterSeconds: 60 });
  expect(filled).toEqual({ rows: [{ field: "b", kind: -1 }, { field: "0", kind: 1 }], name: "ttl", unique: true, sparse: false, background: false, ttl: "60" });
});
