import { describe, expect, it } from "vitest";
import {
  cleanStoredUrl,
  validateAuthStore,
  validateCommandHistoryStore,
  validateTabsStore,
  validateTaskProgressStore,
  validateUIStore,
} from "./shapes.ts";

const TOKEN = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2lnbmF0dXJlLXBhcnQ";

describe("stored tab URLs", () => {
  it.each([
    ["https://reports.example/view?id=7&token=abc&access_token=x#top", "https://reports.example/view?id=7#top"],
    [`https://reports.example/share/${TOKEN}/page`, "https://reports.example/share/-/page"],
    [`https://reports.example/share/${encodeURIComponent(TOKEN)}`, "https://reports.example/share/-"],
    ["https://ann:secret@reports.example/x", "https://reports.example/x"],
    ["/reports/viewer?refresh_token=r&page=2#b", "/reports/viewer?page=2#b"],
    ["reports/viewer?id_token=r", "reports/viewer"],
    ["https://reports.example/a.b.c", "https://reports.example/a.b.c"],
    ["http://[bad", ""],
  ])("%s is kept as %s", (raw, cleaned) => {
    expect(cleanStoredUrl(raw)).toBe(cleaned);
  });
});

describe("persisted shapes", () => {
  it("keeps the good parts of a damaged tabs record", () => {
    const tab = { id: "t1", type: "collection", title: "users", connectionId: "c1" };
    expect(
      validateTabsStore({
        tabs: [tab, { ...tab, title: "same id again" }, { id: "", type: "shell", title: "x" }, { id: "t2", type: "nope", title: "x" }],
        activeTabId: 7,
      }),
    ).toEqual({ tabs: [{ ...tab, database: "", collection: "" }] });
  });

  it("never stores a token of the signed-in user", () => {
    const cleaned = validateAuthStore({
      isAuthenticated: true,
      user: { id: "u1", email: "a@b.c", token: "t", accessToken: "a", refreshToken: "r" },
      organizations: {
        owned: { orgId: "o1", role: "owner", status: "invited" },
        member: [{ orgId: "" }, { orgId: "o2", name: "Two", type: "individual", role: "admin" }],
        selectedOrg: null,
      },
      versionInfo: { update: true, version: "1.2.3", platform: "linux" },
    });
    expect(cleaned).toEqual({
      isAuthenticated: true,
      user: { id: "u1", email: "a@b.c" },
      organizations: {
        owned: { _id: "", orgId: "o1", name: "", type: "organization", role: "owner" },
        member: [{ _id: "", orgId: "o2", name: "Two", type: "individual" }],
        selectedOrg: null,
      },
    });
  });

  it("keeps panel sizes above 0 and at most 100", () => {
    expect(
      validateUIStore({
        panelSizes: { a: { verticalSplit: 100, horizontalSplit: 0.5 }, b: { verticalSplit: 0, horizontalSplit: 50 }, c: { verticalSplit: 101, horizontalSplit: 1 } },
      }),
    ).toEqual({ panelSizes: { a: { verticalSplit: 100, horizontalSplit: 0.5 } } });
  });

  it("keeps the last 100 commands of each history", () => {
    const commands = Array.from({ length: 120 }, (_, i) => `db.c.find(${i})`);
    const cleaned = validateCommandHistoryStore({ commandHistory: { t1: commands } }).commandHistory as Record<string, string[]>;
    expect(cleaned.t1).toEqual(commands.slice(20));
  });

  it("drops tasks stored under another id or without their required fields", () => {
    const task = { id: "k1", type: "export", title: "Export", status: "running", processed: 1, total: 2, percentage: 50, error: null, timestamp: 5 };
    const { error: _omit, ...withoutError } = task;
    void _omit;
    expect(validateTaskProgressStore({ tasks: { k1: task, k2: { ...task }, k3: { ...withoutError, id: "k3" } } })).toEqual({ tasks: { k1: task } });
  });
});
