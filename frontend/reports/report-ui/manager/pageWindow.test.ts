import { describe, expect, it } from "vitest";
import { pageWindow } from "./pageWindow.ts";

describe("the report list's page buttons", () => {
  it.each([
    [6, 12, [4, 5, 6, 7, 8]],
    [1, 12, [1, 2, 3, 4, 5]],
    [2, 12, [1, 2, 3, 4, 5]],
    [11, 12, [8, 9, 10, 11, 12]],
    [12, 12, [8, 9, 10, 11, 12]],
    [3, 5, [1, 2, 3, 4, 5]],
    [2, 3, [1, 2, 3]],
    [1, 0, []],
    [40, 12, [8, 9, 10, 11, 12]],
  ])("page %i of %i shows %j", (current, total, shown) => {
    expect(pageWindow(current, total)).toEqual(shown);
  });
});
