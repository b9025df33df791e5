// @vitest-environment happy-dom
// Re-authentication against the real cloud stand-in; the user at the dialog is
// played by a listener on the open request.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../../../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../../../../testKit/cloudPage.ts";
import { authService } from "../../../../shared/cloud/authService.ts";
import { applySession } from "../../../../shared/cloud/client.ts";
import { sessionService } from "./accountServices.ts";
import { confirmReauth, reauthExpiry, REAUTH_TEXTS, resetReauthForTests, useReauthStore, withReauth } from "./reauth.ts";

const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";
const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let cloud: CloudStandin;
let page: CloudPage;
let asked: { notice: string | undefined; description: string | undefined }[];
let stopAnswering: () => void;

beforeEach(async () => {
  cloud = standin();
  page = installCloudPage();
  resetReauthForTests();
  await cloud.seedUser(EMAIL, PASSWORD);
  await applySession((await authService.login(EMAIL, PASSWORD)).data);
  asked = [];
  stopAnswering = useReauthStore.subscribe((state, before) => {
    if (state.open && state.open !== before.open) {
      asked.push({ notice: state.open.notice, description: state.open.description });
      void confirmReauth(PASSWORD, undefined);
    }
  });
});
afterEach(() => {
  stopAnswering();
  vi.restoreAllMocks();
  page.uninstall();
});

async function otherSessionId(): Promise<string> {
  await authService.login(EMAIL, PASSWORD);
  const sessions = await sessionService.listMySessions();
  return sessions.find((session) => !session.current && !session.endedAt)!.id;
}

describe("withReauth", () => {
  it("asks once for two operations within 290 s", async () => {
    const first = await otherSessionId();
    await withReauth({ description: "one" }, (token) => sessionService.revokeSession(first, token));
    const now = Date.now();
    vi.spyOn(Date, "now").mockReturnValue(now + 280_000);
    const second = await otherSessionId();
    await withReauth({ description: "two" }, (token) => sessionService.revokeSession(second, token));
    expect(asked).toHaveLength(1);
  });

  it("asks again with the notice after REAUTH_INVALID, and a second refusal fails the operation", async () => {
    const refusal = { success: false, error: "Your confirmation expired.", code: "REAUTH_INVALID" };
    await cloud.fault({ path: "/api/v1/users/me/sessions/x/revoke", method: "POST", status: 401, body: refusal, times: 2 });
    await expect(withReauth({}, (token) => sessionService.revokeSession("x", token))).rejects.toMatchObject({ code: "REAUTH_INVALID" });
    expect(asked.map((request) => request.notice)).toEqual([undefined, REAUTH_TEXTS.expiredNotice]);
  });

  it("a new request cancels the open one", async () => {
    stopAnswering();
    const first = withReauth({}, async () => "first");
    const second = withReauth({}, async () => "second");
    await expect(first).rejects.toMatchObject({ name: "ReauthCancelledError", message: "Confirmation cancelled" });
    await confirmReauth(PASSWORD, undefined);
    await expect(second).resolves.toBe("second");
  });
});

describe("reauthExpiry", () => {
  const now = 1_000_000;
  it.each([
    ["60 s ahead", new Date(now + 60_000).toISOString(), now + 50_000],
    ["ten minutes ahead: the cap", new Date(now + 600_000).toISOString(), now + 290_000],
    ["in the past", new Date(now - 1000).toISOString(), now + 290_000],
    ["unparsable", "soon", now + 290_000],
    ["missing", undefined, now + 290_000],
  ])("%s", (_name, expiresAt, expected) => {
    expect(reauthExpiry(expiresAt, now)).toBe(expected);
  });
});
