import { describe, expect, it } from "vitest";
import { outermostFields } from "./exportFields.ts";

describe("outermostFields", () => {
  it.each<[string, string[], string[]]>([
    ["flat fields stay", ["_id", "name", "n"], ["_id", "name", "n"]],
    ["an embedded document without its fields", ["_id", "sub", "sub.k", "sub.ok", "z"], ["_id", "sub", "z"]],
    ["deeper nesting goes to the outermost listed", ["a", "a.b", "a.b.c", "x.y", "x.y.z"], ["a", "x.y"]],
    ["children without a listed parent stay", ["sub.k", "sub.ok"], ["sub.k", "sub.ok"]],
    ["a shared prefix is not a parent", ["sub", "subway", "sub_k"], ["sub", "subway", "sub_k"]],
    ["nothing", [], []],
  ])("%s", (_name, fields, expected) => {
    expect(outermostFields(fields)).toEqual(expected);
  });
});
