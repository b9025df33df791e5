// @vitest-environment happy-dom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { BOT_CHECK_TEXTS, type BotCheckWidgetApi } from "../features/settings/auth/BotCheckField.tsx";
import { setBotCheckSiteKey } from "../shared/cloud/config.ts";
import { useAuthStore, type AuthState } from "../state/authStore.ts";
import { AUTH_PAGE_TEXTS } from "./authTexts.ts";
import AuthPage from "./AuthPage.tsx";

// A stand-in for the bot-check service's widget: a test hands out tokens through it.
function installFakeWidget() {
  const rendered: { action: string; callback: (token: string) => void }[] = [];
  const removed: string[] = [];
  const api: BotCheckWidgetApi = {
    render: (_container, options) => {
      rendered.push({ action: options.action, callback: options.callback });
      return `w${rendered.length}`;
    },
    remove: (id) => void removed.push(id),
  };
  (globalThis as { turnstile?: BotCheckWidgetApi }).turnstile = api;
  return { rendered, removed };
}

describe("the sign-in page with a bot check", () => {
  let login: Mock<AuthState["login"]>;
  beforeEach(() => {
    setBotCheckSiteKey("1x00000000000000000000AA");
    login = vi.fn<AuthState["login"]>(async () => {
      useAuthStore.setState({ error: "CAPTCHA_FAILED" });
      return { requires2FA: false, tempToken: "" };
    });
    useAuthStore.setState({ login, error: null, successMessage: null, loading: false, isAuthenticated: false });
  });
  afterEach(() => {
    cleanup();
    setBotCheckSiteKey("");
    delete (globalThis as { turnstile?: unknown }).turnstile;
  });

  it("sends nothing before the check gave a token, then rewords the service's code and starts the check over", async () => {
    const widget = installFakeWidget();
    const user = userEvent.setup();
    render(<AuthPage />);
    expect(screen.getByRole("group", { name: BOT_CHECK_TEXTS.group })).toBeTruthy();
    await user.type(screen.getByLabelText(AUTH_PAGE_TEXTS.signIn.email), "ada@example.com");
    await user.type(screen.getByLabelText(AUTH_PAGE_TEXTS.signIn.password), "pw");
    await user.click(screen.getByRole("button", { name: AUTH_PAGE_TEXTS.signIn.submit }));
    expect(screen.getByRole("alert").textContent).toBe(BOT_CHECK_TEXTS.waiting);
    expect(login).not.toHaveBeenCalled();

    act(() => widget.rendered[0]?.callback("bot-token"));
    await user.click(screen.getByRole("button", { name: AUTH_PAGE_TEXTS.signIn.submit }));
    expect(login).toHaveBeenCalledWith("ada@example.com", "pw", "bot-token");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(BOT_CHECK_TEXTS.failed));
    // The widget was made anew, and its old token is gone.
    expect(widget.removed).toEqual(["w1"]);
    expect(widget.rendered).toHaveLength(2);
    await user.click(screen.getByRole("button", { name: AUTH_PAGE_TEXTS.signIn.submit }));
    expect(login).toHaveBeenCalledTimes(1);
  });
});

describe("the sign-in page without a bot-check key", () => {
  afterEach(cleanup);

  it("shows no check and switching to sign-up clears the error shown", async () => {
    useAuthStore.setState({ error: "Invalid email or password", successMessage: null, loading: false });
    const user = userEvent.setup();
    render(<AuthPage />);
    expect(screen.queryByRole("group", { name: BOT_CHECK_TEXTS.group })).toBeNull();
    expect(screen.getByRole("alert").textContent).toBe("Invalid email or password");
    await user.click(screen.getByRole("button", { name: AUTH_PAGE_TEXTS.signIn.signUp }));
    expect(screen.getByText(AUTH_PAGE_TEXTS.signUp.heading)).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    [["pw1", "pw2", "Ada", "ada@example.com"], AUTH_PAGE_TEXTS.signUp.mismatch],
    [["pw", "pw", "", "ada@example.com"], AUTH_PAGE_TEXTS.signUp.missing],
  ])("sign-up checks %j before sending", async ([password, confirm, name, email], text) => {
    const register = vi.fn();
    useAuthStore.setState({ register, error: null, successMessage: null });
    const user = userEvent.setup();
    render(<AuthPage />);
    await user.click(screen.getByRole("button", { name: AUTH_PAGE_TEXTS.signIn.signUp }));
    if (name) await user.type(screen.getByLabelText(AUTH_PAGE_TEXTS.signUp.fullName), name);
    await user.type(screen.getByLabelText(AUTH_PAGE_TEXTS.signUp.email), email ?? "");
    await user.type(screen.getByLabelText(AUTH_PAGE_TEXTS.signUp.password), password ?? "");
    await user.type(screen.getByLabelText(AUTH_PAGE_TEXTS.signUp.confirm), confirm ?? "");
    await user.click(screen.getByRole("button", { name: AUTH_PAGE_TEXTS.signUp.submit }));
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(register).not.toHaveBeenCalled();
  });
});
