import { expect, test } from "vitest";
import { linearFormOf } from "../src/engine/regex_guard.js";

// A case-insensitive ASCII pattern has a linear form that matches what the pattern matches: such patterns (the
// BSON library's own number patterns among them, read for every decimal) once all went to the worker thread.
test.each([
  { source: "^(\\+|-)?NaN$", inputs: ["NaN", "nan", "-NAN", "+nAn", "nana", "xNaN", "NaN\n"] },
  { source: "^(\\+|-)?(Infinity|inf)$", inputs: ["Infinity", "-INF", "inf", "infinity!", "Inf", ""] },
  { source: "^a+b\\d{2}$", inputs: ["AAb12", "ab1", "aB99", "b12"] },
  { source: "\\bword\\s(x|y)$", inputs: ["a WORD x", "sword x", "Word Y", "word z"] },
  // an escaped letter that is no class or control escape stands for the letter itself
  { source: "^\\e\\Q\\n?$", inputs: ["eq", "EQ", "eQ\n", "e", "\\eq"] },
  // a class without letters is kept as it is
  { source: "^(-?)(\\d+)(?:\\.(\\d+))?(?:E([+-]\\d+))?$", inputs: ["1.5E+10", "-2e-3", "12", "1.5e10", "E+1", "1.5E+x", "7e+"] },
  { source: "^[^+]x[\\d.\\]-]+$", inputs: ["aX1.]", "+x1", "bx-9", "BXz", "-x"] },
])("/$source/i has a linear form that matches as it does", ({ source, inputs }) => {
  const pattern = new RegExp(source, "i");
  const linear = linearFormOf(pattern);
  expect(linear).not.toBeNull();
  expect(inputs.map((input) => linear!.test(input))).toEqual(inputs.map((input) => RegExp.prototype.test.call(pattern, input)));
});

test.each([
  ["[a-z]+", "i"],
  ["[\\x41]", "i"],
  ["[\\n]x", "i"],
  ["\\101", "i"],
  ["[\\101]", "i"],
  ["(a)\\1", "i"],
  ["\\x41", "i"],
  ["(?<n>a)", "i"],
  ["é", "i"],
  ["a", "iu"],
])("/%s/%s stays with the worker", (source, flags) => {
  expect(linearFormOf(new RegExp(source, flags))).toBeNull();
});
