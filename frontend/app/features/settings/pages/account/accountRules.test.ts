// The password checks and strength meter, and how sessions and security events read.
import { describe, expect, it } from "vitest";
import { checkPasswordChange, passwordStrength, PASSWORD_TEXTS } from "./passwordRules.ts";
import { arrangeSessions, describeUserAgent, eventTitle, sessionDescription, sessionLabel } from "./sessionDisplay.ts";

describe("checkPasswordChange", () => {
  it.each([
    [{ current: "", next: "abcdefgh", confirm: "abcdefgh" }, { current: PASSWORD_TEXTS.currentEmpty }],
    [{ current: "old password", next: "short", confirm: "short" }, { next: PASSWORD_TEXTS.tooShort, confirm: undefined }],
    [{ current: "old password", next: "x".repeat(129), confirm: "x".repeat(129) }, { next: PASSWORD_TEXTS.tooLong }],
    [{ current: "same password", next: "same password", confirm: "same password" }, { next: PASSWORD_TEXTS.unchanged }],
    [{ current: "old password", next: "new password", confirm: "" }, { confirm: PASSWORD_TEXTS.confirmEmpty }],
    [{ current: "old password", next: "new password", confirm: "new passw0rd" }, { confirm: PASSWORD_TEXTS.mismatch }],
    [{ current: "old password", next: "new password", confirm: "new password" }, {}],
  ])("%j → %j", (draft, expected) => {
    const errors = checkPasswordChange(draft);
    expect(Object.fromEntries(Object.entries(errors).filter(([, value]) => value !== undefined))).toEqual(
      Object.fromEntries(Object.entries(expected).filter(([, value]) => value !== undefined)),
    );
  });
});

describe("passwordStrength", () => {
  it.each([
    ["", null],
    ["abcdefg", "Too short"],
    ["abcdefghijkl", "Weak"],
    ["abcdeFGHI1", "Fair"],
    ["abcdeFGH1!", "Strong"],
    ["abcdefghijklmnop", "Fair"],
  ])("%j rates %s", (text, label) => {
    expect(passwordStrength(text)?.label ?? null).toBe(label);
  });
});

describe("sessions", () => {
  const ended = (n: number) => ({ id: `e${n}`, kind: "web", endedAt: new Date(Date.UTC(2026, 0, n)).toISOString(), endReason: "logout" });
  it("shows the current one first, then by last activity, and only the five most recently ended of seven", () => {
    const { active, ended: recent } = arrangeSessions([
      { id: "old", kind: "web", lastSeenAt: "2026-01-01T00:00:00Z" },
      { id: "garbled", kind: "web", lastSeenAt: "whenever" },
      { id: "new", kind: "web", lastSeenAt: "2026-03-01T00:00:00Z" },
      { id: "me", kind: "desktop", lastSeenAt: "2025-01-01T00:00:00Z", current: true },
      ...[1, 2, 3, 4, 5, 6, 7].map(ended),
    ]);
    expect(active.map((session) => session.id)).toEqual(["me", "new", "old", "garbled"]);
    expect(recent.map((session) => session.id)).toEqual(["e7", "e6", "e5", "e4", "e3"]);
  });

  it("labels and describes a session", () => {
    expect(sessionLabel({ id: "1", kind: "desktop", deviceLabel: "  " })).toBe("Desktop app");
    expect(sessionLabel({ id: "1", kind: "weird" })).toBe("Session");
    expect(sessionDescription({ id: "1", kind: "desktop", platform: "linux", appVersion: "v1.2.0", ipCountry: "NL" })).toBe("Linux · v1.2.0 · NL");
    expect(sessionDescription({ id: "1", kind: "web", endedAt: "nonsense", endReason: "epoch_bump", platform: "web" })).toBe(
      "Ended · Ended by a password change or “sign out all other sessions” · Browser",
    );
  });
});

describe("describeUserAgent", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Tarnwick/1.2.20", "Tarnwick desktop app on Linux"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 Version/17.0 Safari/605.1.15", "Safari on macOS"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0 Safari/537.36 Edg/120.0", "Edge on Windows"],
    ["Mozilla/5.0 (Linux; Android 14) Chrome/120.0 Mobile Safari/537.36", "Chrome on Android"],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox on Linux"],
    ["tarnwick-desktop", "Tarnwick desktop app"],
    ["curl/8.5.0", null],
  ])("%s → %s", (agent, expected) => {
    expect(describeUserAgent(agent)).toBe(expected);
  });

  it("names the provider of a linked sign-in method", () => {
    expect(eventTitle({ id: "1", type: "provider_linked", metadata: { provider: "github" } })).toBe("Sign-in method linked: GitHub");
    expect(eventTitle({ id: "1", type: "provider_unlinked", metadata: { provider: "okta" } })).toBe("Sign-in method unlinked: okta");
    expect(eventTitle({ id: "1", type: "something_new" })).toBe("Account security change");
  });
});
