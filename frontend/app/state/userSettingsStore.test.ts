// @vitest-environment happy-dom
// The synced preferences against the real cloud stand-in: normalising, saves
// collapsed per key, stale answers ignored, sign-out and the background throttle.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../testKit/cloudPage.ts";
import { authService } from "../shared/cloud/authService.ts";
import { applySession } from "../shared/cloud/client.ts";
import { normalisePreferences, defaultPreferences } from "./preferences/preferenceDefinitions.ts";
import { resetUserSettingsForTests, useUserSettingsStore, USER_SETTINGS_STORE_TEXTS } from "./userSettingsStore.ts";

const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";
const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let cloud: CloudStandin;
let page: CloudPage;
let userId: string;

beforeEach(async () => {
  cloud = standin();
  page = installCloudPage();
  resetUserSettingsForTests();
  userId = (await cloud.seedUser(EMAIL, PASSWORD)).id;
  await applySession((await authService.login(EMAIL, PASSWORD)).data);
});
afterEach(() => {
  vi.useRealTimers();
  page.uninstall();
});

const patches = async () =>
  (await cloud.requests()).filter((entry) => entry.method === "PATCH" && entry.path === "/api/v1/user-settings");
const store = () => useUserSettingsStore.getState();
async function ready(): Promise<void> {
  store().activate(userId);
  await vi.waitFor(() => expect(store().status).toBe("ready"));
}

describe("normalisePreferences", () => {
  it.each([
    [{ theme: "blue" }, "theme", "system"],
    [{ connections: { connectTimeoutSeconds: 0 } }, "connectTimeoutSeconds", 30],
    [{ connections: { maxPoolSize: 12.5 } }, "maxPoolSize", 100],
    [{ connections: { useTls: "true" } }, "useTls", false],
    [{ session: { idleTimeoutMinutes: 45 } }, "idleTimeoutMinutes", 0],
    [{ results: { defaultView: "table" } }, "defaultView", "table"],
  ])("%j reads %s as %j", (input, field, expected) => {
    const flat = Object.assign({}, ...Object.values(normalisePreferences(input)).map((value) => (typeof value === "object" ? value : {})));
    const value = field === "theme" ? normalisePreferences(input).theme : flat[field];
    expect(value).toEqual(expected);
  });

  it("gives all defaults for a non-object", () => {
    expect(normalisePreferences("nonsense")).toEqual(defaultPreferences);
  });
});

describe("saving", () => {
  it("Dark, Light, Dark within one request's time sends two PATCHes, none with light", async () => {
    await ready();
    await cloud.fault({ path: "/api/v1/user-settings", method: "PATCH", delayMs: 300, times: 1 });
    const first = store().saveImmediately("theme", "dark");
    const second = store().saveImmediately("theme", "light");
    const third = store().saveImmediately("theme", "dark");
    expect(store().optimistic.theme).toBe("dark");
    await Promise.all([first, second, third]);
    const sent = await patches();
    expect(sent).toHaveLength(2);
    expect(store().envelope?.preferences.theme).toBe("dark");
    expect(store().optimistic).toEqual({});
    // A "light" in between would have raised the version twice more.
    expect(store().envelope?.version).toBe(1);
  });

  it("rejects a queued save when the user signs out, with the signed-out text", async () => {
    await ready();
    await cloud.fault({ path: "/api/v1/user-settings", method: "PATCH", delayMs: 300, times: 1 });
    const inFlight = store().saveImmediately("theme", "dark");
    const queued = store().saveImmediately("theme", "light");
    store().activate(null);
    await expect(queued).rejects.toMatchObject({ message: USER_SETTINGS_STORE_TEXTS.signedOutBeforeSave, status: 0 });
    await inFlight;
    expect(store().envelope).toBeNull();
    expect(await patches()).toHaveLength(1);
  });

  it("patch with a pool of 501 throws INVALID_SETTING on its key without a request", async () => {
    await ready();
    await expect(store().patch({ "connections.maxPoolSize": 501 })).rejects.toMatchObject({
      message: "Maximum connection pool size must be a whole number from 1 to 500 connections",
      code: "INVALID_SETTING",
      field: "connections.maxPoolSize",
      status: 0,
    });
    expect(await patches()).toHaveLength(0);
  });

  it("a failed save rejects and drops the optimistic value", async () => {
    await ready();
    await cloud.fault({ path: "/api/v1/user-settings", method: "PATCH", status: 500, times: 1 });
    await expect(store().saveImmediately("theme", "dark")).rejects.toBeTruthy();
    expect(store().optimistic).toEqual({});
    expect(store().envelope?.preferences.theme).toBe("system");
  });
});

describe("answers", () => {
  it("ignores a version 4 arriving after version 5", async () => {
    await ready();
    await store().patch({ theme: "dark" });
    for (let n = 0; n < 4; n += 1) await store().patch({ "connections.maxPoolSize": 10 + n });
    expect(store().envelope?.version).toBe(5);
    await cloud.fault({ path: "/api/v1/user-settings", method: "GET", status: 200, body: { success: true, data: { version: 4, preferences: { theme: "light" } } } });
    await store().load();
    expect(store().envelope).toMatchObject({ version: 5, preferences: { theme: "dark" } });
  });

  it("loads in the background at most once a minute", async () => {
    await ready();
    const gets = async () => (await cloud.requests()).filter((entry) => entry.method === "GET" && entry.path === "/api/v1/user-settings").length;
    const before = await gets();
    const now = Date.now();
    vi.spyOn(Date, "now").mockReturnValue(now + 30_000);
    await store().load({ background: true });
    expect(await gets()).toBe(before);
    vi.spyOn(Date, "now").mockReturnValue(now + 61_000);
    await store().load({ background: true });
    expect(await gets()).toBe(before + 1);
  });

  it("a failed load without an envelope is an error state; with one it is ignored", async () => {
    await cloud.fault({ path: "/api/v1/user-settings", method: "GET", status: 503, times: 1 });
    store().activate(userId);
    await vi.waitFor(() => expect(store().status).toBe("error"));
    expect(store().loadError?.status).toBe(503);
    await store().load();
    expect(store().status).toBe("ready");
    await cloud.fault({ path: "/api/v1/user-settings", method: "GET", status: 503, times: 1 });
    await store().load();
    expect(store().status).toBe("ready");
  });
});
