// @vitest-environment happy-dom
// The Settings screen as a user meets it: typing, Escape, the RESET confirmation,
// the organisation switch through the guard, and the app-lock checks.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAuthStore, type Organization } from "../../../state/authStore.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { useAnnouncements } from "./announce.ts";
import { ConfirmActionDialog } from "./kit/ConfirmActionDialog.tsx";
import { checkAppLockForm } from "./local/AppLockPage.tsx";
import { switchOrganization } from "./organization/switchOrganization.ts";
import { settingsNavGuard, useSettingsNavGuard } from "./settingsNavGuard.ts";
import SettingsView from "./SettingsView.tsx";

const acme: Organization = { _id: "1", orgId: "org-acme", name: "Acme", type: "organization", role: "owner" };
const beta: Organization = { _id: "2", orgId: "org-beta", name: "Beta", type: "organization" };

function signedIn(organizations: { owned: Organization | null; member: Organization[] }) {
  useAuthStore.setState({
    isAuthenticated: true,
    user: { id: "u1", fullName: "Ada", email: "ada@example.com", isEmailVerified: true },
    organizations: { ...organizations, selectedOrg: organizations.owned ?? organizations.member[0] ?? null },
  });
}

beforeEach(() => {
  settingsNavGuard().clear();
  useUIStore.setState({ showSettings: true, settingsSection: "account.profile" });
});
afterEach(() => {
  cleanup();
  useAuthStore.getState().resetIdentity();
});

describe("profile", () => {
  it("refuses 101 characters and focuses the field; Escape discards the edit with the announcement", async () => {
    signedIn({ owned: acme, member: [] });
    render(<SettingsView />);
    const field = (await screen.findByTestId("profile-name-input")) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "a".repeat(101) } });
    expect(screen.getByText("1–100 characters · 101/100")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
    expect(await screen.findByText("Use 100 characters or fewer.")).toBeTruthy();
    expect(document.activeElement).toBe(field);
    await act(async () => {
      fireEvent.keyDown(window, { key: "Escape" });
    });
    expect(field.value).toBe("Ada");
    expect(useAnnouncements.getState().polite.text).toBe("Changes discarded");
    expect(useUIStore.getState().showSettings).toBe(true);
    await act(async () => {
      fireEvent.keyDown(window, { key: "Escape" });
    });
    expect(useUIStore.getState().showSettings).toBe(false);
  });
});

describe("organisation", () => {
  it("with one organisation there is no select", async () => {
    signedIn({ owned: acme, member: [] });
    useUIStore.setState({ settingsSection: "organization.overview" });
    render(<SettingsView />);
    expect(await screen.findByText("You belong to one organization")).toBeTruthy();
    expect(screen.queryByRole("combobox", { name: "Organization" })).toBeNull();
  });

  it("switching with an unsaved name asks through the guard with the organisation's name", async () => {
    signedIn({ owned: acme, member: [beta] });
    render(<SettingsView />);
    fireEvent.change(await screen.findByTestId("profile-name-input"), { target: { value: "Ada King" } });
    // The organisation page's action, requested while the profile has an edit.
    settingsNavGuard().request({ kind: "action", label: `Switch to ${beta.name}`, run: () => undefined });
    expect(await screen.findByText("You have changes on this page that haven’t been saved. Switch to Beta and discard them?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    expect(useSettingsNavGuard.getState().pending).toBeNull();
    expect((screen.getByTestId("profile-name-input") as HTMLInputElement).value).toBe("Ada King");
  });

  it("the same organisation does not reload", () => {
    let reloads = 0;
    expect(switchOrganization(acme, "org-acme", () => (reloads += 1))).toBe(false);
    expect(switchOrganization(null, "org-acme", () => (reloads += 1))).toBe(false);
    sessionStorage.setItem("org", JSON.stringify(acme));
    expect(switchOrganization(beta, "org-acme", () => (reloads += 1))).toBe(true);
    expect(reloads).toBe(1);
    expect(JSON.parse(sessionStorage.getItem("org")!).orgId).toBe("org-beta");
  });
});

describe("ConfirmActionDialog with RESET", () => {
  it.each([
    ["", true],
    ["reset", true],
    ["RESE", true],
    ["RESET", false],
    ["  RESET  ", false],
  ])("%j keeps the confirm button disabled: %s", (typed, disabled) => {
    render(
      <ConfirmActionDialog
        open
        onOpenChange={() => undefined}
        title="Reset local data on this computer?"
        description="x"
        confirmLabel="Reset and restart"
        pendingLabel="Resetting…"
        destructive
        confirmationText="RESET"
        action={async () => undefined}
      />,
    );
    fireEvent.change(screen.getByLabelText("Type RESET to confirm"), { target: { value: typed } });
    expect((screen.getByRole("button", { name: "Reset and restart" }) as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("a failed action stays open with its message", async () => {
    render(
      <ConfirmActionDialog
        open
        onOpenChange={() => undefined}
        title="Sign out this session?"
        description="x"
        confirmLabel="Sign out"
        pendingLabel="Signing out…"
        action={() => Promise.reject(new Error("The reset worker failed. Try again."))}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(await screen.findByText("The reset worker failed. Try again.")).toBeTruthy();
  });
});

describe("checkAppLockForm", () => {
  it.each([
    ["eight non-ASCII letters, astral ones included", "äöüß𝒜𝒝𝒞é", null],
    ["seven of them", "äöüß𝒜𝒝𝒞", "The password must be at least 8 characters."],
  ])("%s", (_name, password, message) => {
    const result = checkAppLockForm("enable", { current: "", next: password, confirm: password });
    expect(result?.message ?? null).toBe(message);
  });

  it("checks in field order: current, new, confirmation", () => {
    expect(checkAppLockForm("change", { current: "", next: "x", confirm: "" })).toEqual({ field: "current", message: "Enter the current master password." });
    expect(checkAppLockForm("enable", { current: "", next: "long enough", confirm: "" })?.message).toBe("Re-enter the new master password.");
    expect(checkAppLockForm("enable", { current: "", next: "long enough", confirm: "long enougH" })?.message).toBe("The passwords don’t match.");
    expect(checkAppLockForm("disable", { current: "secret", next: "", confirm: "" })).toBeNull();
  });
});
