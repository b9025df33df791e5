// @vitest-environment happy-dom
// The synced idle sign-out reaching the session keeper, against the real cloud stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { cloudStandinPerFile } from "../../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../../testKit/cloudPage.ts";
import { sessionKeeper } from "../auth/sessionKeeper.ts";
import { authService } from "../../shared/cloud/authService.ts";
import { applySession } from "../../shared/cloud/client.ts";
import { useAuthStore } from "../authStore.ts";
import { resetUserSettingsForTests, useUserSettingsStore } from "../userSettingsStore.ts";
import { wirePreferences } from "./preferenceWiring.ts";

const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";
const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let page: CloudPage;
let unwire: () => void = () => undefined;

beforeEach(() => {
  page = installCloudPage();
  resetUserSettingsForTests();
});
afterEach(() => {
  vi.restoreAllMocks();
  unwire();
  sessionKeeper.stop();
  useAuthStore.getState().resetIdentity();
  page.uninstall();
});

it("idle sign-out set to 0 on another device detaches the keeper's activity listeners at the next answer", async () => {
  const cloud = standin();
  const { id } = await cloud.seedUser(EMAIL, PASSWORD);
  await applySession((await authService.login(EMAIL, PASSWORD)).data);
  const otherDevice = (await authService.login(EMAIL, PASSWORD)).data.token!;
  const patch = (minutes: number) =>
    fetch(`${cloud.url}/api/v1/user-settings`, {
      method: "PATCH",
      headers: { "content-type": "application/json", authorization: `Bearer ${otherDevice}`, "X-Client-Type": "desktop" },
      body: JSON.stringify({ changes: { "session.idleTimeoutMinutes": minutes } }),
    });
  await patch(15);
  const removed = vi.spyOn(window, "removeEventListener");
  useAuthStore.setState({ isAuthenticated: true, isLoggingOut: false, user: { id } as never });
  unwire = wirePreferences();
  await vi.waitFor(() => expect(useUserSettingsStore.getState().status).toBe("ready"));
  sessionKeeper.start(15);
  expect(sessionKeeper.getStatus()).toMatchObject({ idleMs: 15 * 60_000, hasIdleTimer: true });

  await patch(0);
  await useUserSettingsStore.getState().load();
  expect(sessionKeeper.getStatus()).toMatchObject({ idleMs: 0, hasIdleTimer: false });
  expect(removed.mock.calls.some(([name]) => name === "mousemove" || name === "keydown")).toBe(true);
});

async function signedInAndWired() {
  const cloud = standin();
  const { id } = await cloud.seedUser(EMAIL, PASSWORD);
  await applySession((await authService.login(EMAIL, PASSWORD)).data);
  useAuthStore.setState({ isAuthenticated: true, isLoggingOut: false, user: { id } as never });
  unwire = wirePreferences();
  await vi.waitFor(() => expect(useUserSettingsStore.getState().status).toBe("ready"));
  return cloud;
}

it("a signed-out page drops the preferences", async () => {
  await signedInAndWired();
  useAuthStore.setState({ isLoggingOut: true });
  expect(useUserSettingsStore.getState()).toMatchObject({ identity: null, envelope: null, status: "idle" });
});

it("returning to the page reloads the preferences in the background, at most once a minute", async () => {
  const cloud = await signedInAndWired();
  const loads = async () => (await cloud.requests()).filter((entry) => entry.method === "GET" && entry.path === "/api/v1/user-settings").length;
  const returnToPage = async (visibility: DocumentVisibilityState) => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue(visibility);
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.waitFor(() => expect(useUserSettingsStore.getState().status).toBe("ready"));
  };
  const first = await loads();
  const now = Date.now();
  vi.spyOn(Date, "now").mockReturnValue(now + 30_000);
  await returnToPage("visible");
  expect(await loads()).toBe(first);

  vi.spyOn(Date, "now").mockReturnValue(now + 61_000);
  await returnToPage("hidden");
  expect(await loads()).toBe(first);
  await returnToPage("visible");
  await vi.waitFor(async () => expect(await loads()).toBe(first + 1));
  await returnToPage("visible");
  expect(await loads()).toBe(first + 1);
});
