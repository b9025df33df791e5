// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import ResetPasswordPage, { MAX_PASSWORD, RESET_TEXTS, resetPasswordProblem } from "./ResetPasswordPage.tsx";

describe("the new password", () => {
  it.each([
    [null, "a@b.c", "password1", "password1", RESET_TEXTS.invalidLink],
    ["t", null, "password1", "password1", RESET_TEXTS.invalidLink],
    ["t", "a@b.c", "1234567", "1234567", RESET_TEXTS.tooShort],
    ["t", "a@b.c", "x".repeat(129), "x".repeat(129), RESET_TEXTS.tooLong],
    ["t", "a@b.c", "password1", "password2", RESET_TEXTS.mismatch],
    ["t", "a@b.c", "x".repeat(128), "x".repeat(128), null],
  ])("token %j, e-mail %j: %j / %j → %j", (token, email, password, confirm, problem) => {
    expect(resetPasswordProblem(token, email, password, confirm)).toBe(problem);
  });
});

describe("the reset page", () => {
  afterEach(cleanup);

  it("drops the link's token from the address and cannot take a 129th character", async () => {
    history.replaceState(null, "", "/reset-password?token=secret-token&email=a%40b.c");
    const user = userEvent.setup();
    render(<ResetPasswordPage />);
    expect(location.search).toBe("");
    const field = screen.getByLabelText(RESET_TEXTS.password);
    await user.type(field, "y".repeat(MAX_PASSWORD + 1));
    expect((field as HTMLInputElement).value).toHaveLength(MAX_PASSWORD);
    await user.type(screen.getByLabelText(RESET_TEXTS.confirm), "1234567");
    await user.clear(field);
    await user.type(field, "1234567");
    await user.click(screen.getByRole("button", { name: RESET_TEXTS.submit }));
    expect(screen.getByRole("alert").textContent).toBe(RESET_TEXTS.tooShort);
  });
});
