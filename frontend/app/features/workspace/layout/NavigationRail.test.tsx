// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { dismiss, toastStore } from "../../../shared/toast/toastCenter.ts";
import { useUserSettingsStore } from "../../../state/userSettingsStore.ts";
import { NavigationRail } from "./NavigationRail.tsx";

function openProfileMenu() {
  render(<NavigationRail selection={{ kind: "home" } as never} hasOpenConnections={false} explorerVisible />);
  fireEvent.click(screen.getByRole("button", { name: "Open profile and settings" }));
}

describe("the profile menu's theme", () => {
  afterEach(() => {
    cleanup();
    dismiss();
    vi.restoreAllMocks();
  });

  it("saves the choice as the account's theme", async () => {
    const save = vi.spyOn(useUserSettingsStore.getState(), "saveImmediately").mockResolvedValue({} as never);
    openProfileMenu();
    fireEvent.click(await screen.findByRole("button", { name: "Dark" }));
    expect(save).toHaveBeenCalledWith("theme", "dark");
  });

  it.each([
    ["the failure's message", new Error("Settings are read-only"), "Settings are read-only"],
    ["a retry hint when the failure says nothing", new Error(""), "Try again in a moment."],
  ])("says it could not change the theme, with %s", async (_case, failure, description) => {
    vi.spyOn(useUserSettingsStore.getState(), "saveImmediately").mockRejectedValue(failure);
    openProfileMenu();
    fireEvent.click(await screen.findByRole("button", { name: "Light" }));
    await waitFor(() =>
      expect(toastStore.getState().toasts).toContainEqual(expect.objectContaining({ title: "Couldn’t change the theme", description, variant: "destructive" })),
    );
  });
});
