// @vitest-environment happy-dom
// The two-factor card and the sign-in methods card against the real cloud
// stand-in, in a desktop page whose bridge records the save dialog, the file
// write and the opener. The user at the confirmation dialog is played by a
// listener that answers with the password (and a code when one is asked).
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../../../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../../../../testKit/cloudPage.ts";
import { totpCode } from "../../../../../testKit/totp.ts";
import { accountSecurityService } from "../../account/api/accountServices.ts";
import { confirmReauth, resetReauthForTests, useReauthStore } from "../../account/api/reauth.ts";
import { authService } from "../../../../shared/cloud/authService.ts";
import { applySession } from "../../../../shared/cloud/client.ts";
import { useAuthStore } from "../../../../state/authStore.ts";
import { SecurityPage } from "./SecurityPage.tsx";
import { TWO_FACTOR_TEXTS } from "./twoFactorRules.ts";

const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";
const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let cloud: CloudStandin;
let page: CloudPage;
let saved: { options: unknown; path?: string; contents?: string }[];
let opened: string[];
let stopAnswering: () => void;

beforeEach(async () => {
  cloud = standin();
  saved = [];
  opened = [];
  page = installCloudPage({
    "plugin:dialog|save": (args) => {
      saved.push({ options: (args as { options: unknown }).options });
      return "/home/ada/Documents/codes.txt";
    },
    "plugin:fs|write_text_file": (args) => {
      Object.assign(saved[saved.length - 1]!, args as object);
      return null;
    },
    "plugin:opener|open_url": (args) => {
      opened.push((args as { url: string }).url);
      return null;
    },
  });
  resetReauthForTests();
  const seeded = await cloud.seedUser(EMAIL, PASSWORD);
  await applySession((await authService.login(EMAIL, PASSWORD)).data);
  useAuthStore.setState({ isAuthenticated: true, user: { id: seeded.id, email: EMAIL, fullName: "Ada", twoFactorEnabled: false } });
  stopAnswering = useReauthStore.subscribe((state, before) => {
    if (state.open && state.open !== before.open) void confirmReauth(PASSWORD, undefined);
  });
});
afterEach(() => {
  stopAnswering();
  cleanup();
  vi.restoreAllMocks();
  page.uninstall();
  useAuthStore.getState().resetIdentity();
});

function typeInto(field: HTMLElement, value: string) {
  fireEvent.change(field, { target: { value } });
}

describe("two-factor setup", () => {
  it("shows the key in groups and an SVG code, refuses five digits locally, sends a spaced code without the blank, and holds the codes until ticked", async () => {
    const verify = vi.spyOn(accountSecurityService, "verifyTwoFactorEnrollment");
    render(<SecurityPage />);
    fireEvent.click(await within(await screen.findByTestId("two-factor-section")).findByRole("button", { name: "Set up" }));
    const dialog = await screen.findByTestId("two-factor-enroll-dialog");
    const groups = within(dialog).getByTestId("two-factor-setup-key").textContent!.split(" ");
    expect(groups).toHaveLength(8);
    for (const group of groups) expect(group).toMatch(/^[A-Z2-7]{4}$/);
    const qr = within(dialog).getByRole("img", { name: "QR code for adding Tarnwick to your authenticator app" });
    await waitFor(() => expect(qr.querySelector("svg path")).toBeTruthy());

    const field = within(dialog).getByLabelText("2. Enter the 6-digit code from the app");
    typeInto(field, "12345");
    fireEvent.click(within(dialog).getByRole("button", { name: "Verify and turn on" }));
    expect(await within(dialog).findByText(TWO_FACTOR_TEXTS.codeFormat)).toBeTruthy();
    expect(verify).not.toHaveBeenCalled();

    const code = totpCode(groups.join(""));
    typeInto(field, `${code.slice(0, 3)} ${code.slice(3)}`);
    fireEvent.click(within(dialog).getByRole("button", { name: "Verify and turn on" }));
    expect(await within(dialog).findByText("Save your backup codes")).toBeTruthy();
    expect(verify).toHaveBeenCalledWith(code, expect.any(String));
    expect(useAuthStore.getState().user?.twoFactorEnabled).toBe(true);

    const panel = within(dialog).getByTestId("backup-codes-panel");
    const codes = within(panel).getAllByRole("listitem").map((item) => item.textContent!);
    expect(codes).toHaveLength(10);
    for (const one of codes) expect(one).toMatch(/^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
    const done = within(dialog).getByRole("button", { name: "Done" }) as HTMLButtonElement;
    expect(done.disabled).toBe(true);
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByTestId("two-factor-enroll-dialog")).toBeTruthy();

    fireEvent.click(within(panel).getByRole("button", { name: "Download .txt" }));
    expect(await within(panel).findByText(TWO_FACTOR_TEXTS.fileSaved)).toBeTruthy();
    expect(saved).toHaveLength(1);
    expect(saved[0]!.options).toEqual({ defaultPath: "tarnwick-backup-codes.txt", filters: [{ name: "Text", extensions: ["txt"] }] });
    expect(saved[0]!.path).toBe("/home/ada/Documents/codes.txt");
    expect(saved[0]!.contents).toContain(`Account: ${EMAIL}\n`);
    expect(saved[0]!.contents).toContain(`\n${codes.join("\n")}\n`);

    fireEvent.click(within(panel).getByRole("checkbox"));
    await waitFor(() => expect(done.disabled).toBe(false));
    fireEvent.click(done);
    await waitFor(() => expect(screen.queryByTestId("two-factor-enroll-dialog")).toBeNull());
    const card = screen.getByTestId("two-factor-section");
    expect(await within(card).findByText("10 of 10 left")).toBeTruthy();
    expect(within(card).getByText("On")).toBeTruthy();
    expect(within(card).getByRole("button", { name: "Turn off" })).toBeTruthy();
  });

  it("shows the expired state when the service no longer has the setup", async () => {
    render(<SecurityPage />);
    fireEvent.click(await within(await screen.findByTestId("two-factor-section")).findByRole("button", { name: "Set up" }));
    const dialog = await screen.findByTestId("two-factor-enroll-dialog");
    await cloud.control("POST", "/clock", { advanceMs: 15 * 60 * 1000 });
    // A new session: the clock jump ended the access token's life as well.
    await applySession((await authService.login(EMAIL, PASSWORD)).data);
    const key = within(dialog).getByTestId("two-factor-setup-key").textContent!.replace(/ /g, "");
    typeInto(within(dialog).getByLabelText("2. Enter the 6-digit code from the app"), totpCode(key));
    fireEvent.click(within(dialog).getByRole("button", { name: "Verify and turn on" }));
    expect(await within(dialog).findByText("This setup has expired")).toBeTruthy();
    expect(within(dialog).queryByRole("button", { name: "Verify and turn on" })).toBeNull();
    expect(within(dialog).getByRole("button", { name: "Start again" })).toBeTruthy();
  });
});

/** What the system browser does with the link address: open the provider page and send its form. */
async function finishInBrowser(url: string, email: string): Promise<number> {
  const { request } = await import("node:http");
  const send = (target: string, method: string, body?: string) =>
    new Promise<{ status: number; text: string }>((resolve, reject) => {
      const req = request(target, { method, headers: body ? { "content-type": "application/x-www-form-urlencoded" } : {}, timeout: 5000 }, (res) => {
        let text = "";
        res.on("data", (chunk: Buffer) => (text += chunk.toString()));
        res.on("end", () => resolve({ status: res.statusCode ?? 0, text }));
      });
      req.on("error", reject);
      if (body) req.write(body);
      req.end();
    });
  const shown = await send(url, "GET");
  const flow = /name="flow" value="([^"]+)"/.exec(shown.text)![1]!;
  const action = /action="([^"]+)"/.exec(shown.text)![1]!;
  return (await send(new URL(action, url).href, "POST", new URLSearchParams({ flow, email }).toString())).status;
}

describe("sign-in methods", () => {
  it("refuses a javascript: link address, opens the service's own link page through the opener, and shows Linked once the window has focus again", async () => {
    await cloud.fault({ path: "/api/v1/users/me/providers/github/link", method: "POST", status: 200, body: { success: true, data: { url: "javascript:alert(1)" } } });
    render(<SecurityPage />);
    const section = await screen.findByTestId("sign-in-methods-section");
    const github = await within(section).findByRole("group", { name: "GitHub" });
    fireEvent.click(within(github).getByRole("button", { name: "Link" }));
    expect(await within(github).findByText("Couldn't start linking GitHub.")).toBeTruthy();
    expect(opened).toEqual([]);

    fireEvent.click(within(github).getByRole("button", { name: "Link" }));
    expect(await within(github).findByText(/^Finish linking GitHub in your browser\./)).toBeTruthy();
    expect(opened).toHaveLength(1);
    expect(opened[0]!.startsWith(`${cloud.url}/api/v1/auth/oauth/github/link?flow=`)).toBe(true);

    expect(await finishInBrowser(opened[0]!, "ada@github.example")).toBe(200);
    // nothing tells the page of the browser's end but the window's focus
    expect(within(github).getByText("Not linked")).toBeTruthy();
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(await within(github).findByText("Linked")).toBeTruthy();
    expect(within(github).getByText(/^Signed in as ada@github\.example · linked /)).toBeTruthy();
    expect(within(github).queryByText(/^Finish linking GitHub/)).toBeNull();
  });
});
