import { describe, expect, it } from "vitest";
import { formatShellQuery } from "./formatShellQuery.ts";

describe("formatShellQuery", () => {
  it.each([
    ["blank text", "  \n ", ""],
    ["single quotes become JSON strings", "db.getCollection('a').find({name:'it\"s'})", 'db.getCollection("a").find({ name: "it\\"s" });\n'],
    ["blank lines between statements go", "var a = 1\n\n\nprint(a)", "var a = 1;\nprint(a);\n"],
    ["a template string keeps its blank line", "var t = `x\n\ny`\n\nprint(t)", "var t = `x\n\ny`;\nprint(t);\n"],
    ["a block comment keeps its blank line", "/* a\n\nb */\n\nx()", "/* a\n\nb */\nx();\n"],
  ])("%s", async (_name, input, expected) => {
    expect(await formatShellQuery(input)).toBe(expected);
  });

  it("rejects what is not a script, such as show dbs", async () => {
    await expect(formatShellQuery("show dbs")).rejects.toThrow();
  });
});
