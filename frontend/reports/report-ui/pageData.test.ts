import { describe, expect, it } from "vitest";
import { parseReportPageData } from "./pageData";

describe("parseReportPageData", () => {
  it("reads the page record", () => {
    expect(parseReportPageData('{"app":"reports","page":"viewer"}')).toEqual({ app: "reports", page: "viewer" });
  });

  it.each([null, "", "not json", "[]", '{"app":1,"page":"viewer"}', "null"])("rejects %j", (text) => {
    expect(parseReportPageData(text)).toBeNull();
  });
});
