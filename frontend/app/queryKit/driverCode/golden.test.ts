// The exported code of each target against golden files written from each
// driver's own documentation; scripts/check-driver-code.sh compiles the same files.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { ExportInput } from "./exportInput.ts";
import { transpileQuery } from "./transpileQuery.ts";

interface GoldenCase {
  languages: string[];
  input: ExportInput;
  includeImports?: boolean;
  includeDrivers?: boolean;
  useBuilders?: boolean;
  protectConnectionStrings?: boolean;
  uri?: string;
  namespace?: string;
}

export const GOLDEN_DIR = join(import.meta.dirname, "golden");
export const GOLDEN_EXTENSIONS: Record<string, string> = {
  python: "py", python_motor: "py", nodejs: "mjs", nodejs_mongoose: "mjs", java: "java", csharp: "cs", go: "go", rust: "rs",
};
const cases = JSON.parse(readFileSync(join(GOLDEN_DIR, "cases.json"), "utf8")) as Record<string, GoldenCase>;
const rows = Object.entries(cases).flatMap(([name, c]) => c.languages.map((language) => [name, language, c] as const));

describe("golden driver code", () => {
  it.each(rows)("%s in %s", (name, language, c) => {
    const result = transpileQuery({
      inputExpression: c.input,
      outputLanguage: language,
      includeImports: c.includeImports ?? false,
      includeDrivers: c.includeDrivers ?? false,
      useBuilders: c.useBuilders ?? false,
      ...(c.uri !== undefined ? { uri: c.uri } : {}),
      ...(c.namespace !== undefined ? { namespace: c.namespace } : {}),
      protectConnectionStrings: c.protectConnectionStrings ?? false,
    });
    const expected = readFileSync(join(GOLDEN_DIR, language, `${name}.${GOLDEN_EXTENSIONS[language]}`), "utf8").replace(/\n$/, "");
    expect(result).toEqual({ ok: true, code: expected });
  });
});
