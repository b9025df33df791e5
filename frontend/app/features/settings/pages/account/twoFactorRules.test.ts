// The two-factor and sign-in-methods rules that are plain values: the key's
// groups, the code sent, the pill tones, the codes file and the link check.
import { describe, expect, it } from "vitest";
import { backupCodesFileText } from "../../account/api/backupCodesFile.ts";
import { checkedLinkAddress } from "./signInMethodsRules.ts";
import { backupCodesPillText, backupCodesPillTone, enrollmentCode, formatSetupKey } from "./twoFactorRules.ts";

const CLOUD = "http://127.0.0.1:4123";

describe("setup key and code", () => {
  it("shows a 32-character key as 8 groups of 4, whitespace dropped first", () => {
    expect(formatSetupKey("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP")).toBe("JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP");
    expect(formatSetupKey(" JBSW Y3DP\tEHPK3PXP ").split(" ")).toEqual(["JBSW", "Y3DP", "EHPK", "3PXP"]);
    expect(formatSetupKey("ABCDEF")).toBe("ABCD EF");
  });

  it.each([
    ["123 456", "123456"],
    [" 123456 ", "123456"],
    ["12345", null],
    ["1234567", null],
    ["12a456", null],
    ["", null],
  ])("%j is sent as %j", (typed, sent) => {
    expect(enrollmentCode(typed)).toBe(sent);
  });
});

it.each([
  [0, "danger", "0 of 10 left"],
  [1, "warning", "1 of 10 left"],
  [3, "warning", "3 of 10 left"],
  [4, "neutral", "4 of 10 left"],
  [10, "neutral", "10 of 10 left"],
])("with %i backup codes left the pill is %s", (remaining, tone, text) => {
  expect(backupCodesPillTone(remaining)).toBe(tone);
  expect(backupCodesPillText(remaining)).toBe(text);
});

describe("backup codes file", () => {
  const codes = ["AAAA-BBBB", "CCCC-DDDD"];
  const at = new Date(2026, 2, 2, 9, 30);

  it("names the account when the e-mail is known and ends with an empty line", () => {
    const lines = backupCodesFileText(codes, "ada@example.com", at).split("\n");
    expect(lines).toEqual([
      "Tarnwick backup codes",
      "Account: ada@example.com",
      `Created: ${at.toLocaleString()}`,
      "",
      "Each code signs you in once if you can’t use your authenticator app.",
      "",
      "AAAA-BBBB",
      "CCCC-DDDD",
      "",
    ]);
  });

  it.each([null, undefined, ""])("has no Account line without an e-mail (%j)", (email) => {
    const text = backupCodesFileText(codes, email, at);
    expect(text).not.toContain("Account:");
    expect(text.startsWith("Tarnwick backup codes\nCreated: ")).toBe(true);
  });
});

describe("link addresses", () => {
  it.each([
    ["https://accounts.google.example/o/oauth2?x=1", "https://accounts.google.example/o/oauth2?x=1"],
    [`${CLOUD}/api/v1/auth/oauth/github/link?flow=abc`, `${CLOUD}/api/v1/auth/oauth/github/link?flow=abc`],
    ["http://127.0.0.1:9999/api/v1/auth/oauth/github/link", null],
    ["http://evil.example/phish", null],
    ["javascript:alert(document.cookie)", null],
    ["JavaScript:alert(1)", null],
    ["data:text/html,<script>alert(1)</script>", null],
    ["/api/v1/auth/oauth/github/link", null],
    ["tarnwick://oauth/callback", null],
    ["", null],
    [42, null],
    [undefined, null],
  ])("%j → %j", (url, accepted) => {
    expect(checkedLinkAddress(url, CLOUD)).toBe(accepted);
  });

  it("accepts nothing but https when the cloud origin itself is not an address", () => {
    expect(checkedLinkAddress("http://127.0.0.1:4123/x", "")).toBeNull();
    expect(checkedLinkAddress("https://a.example/x", "")).toBe("https://a.example/x");
  });
});
