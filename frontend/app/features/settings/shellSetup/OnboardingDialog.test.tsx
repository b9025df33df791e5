// @vitest-environment happy-dom
// The first-run dialog over a scripted bridge and the real local backend stand-in: the mongosh
// step's install, its failure carried to the last step, and the onboarding mark.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../../shared/localBackend/index.ts";
import { shellSettingsService } from "../../../shared/shellSettings/shellSettingsService.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { callsOf } from "../../../../testKit/callsOf.ts";
import { installBackendPage } from "../../../../testKit/localBackendStandin.ts";
import { versionOnlyMongosh, withShellStandin } from "../../../../testKit/versionOnlyMongosh.ts";
import { ONBOARDING_TEXTS, OnboardingDialog } from "./OnboardingDialog.tsx";

let page: ReturnType<typeof installBackendPage>;

const shared = withShellStandin("2.12.0");
let mongosh: ReturnType<typeof versionOnlyMongosh>;
beforeEach(async () => {
  ({ mongosh } = shared);
  page = installBackendPage(shared.standin, "onboarding-user");
  resetCloudSession();
  mongoServiceClient.clearPort();
  // the backend sees the installed copy only when it can run it
  await shellSettingsService.updateMongoshPath(mongosh.path);
  useAuthStore.getState().setInOnboarding(false);
});
afterEach(() => {
  cleanup();
  page.bridge.uninstall();
});

describe("OnboardingDialog", () => {
  it("installs mongosh with progress, then finishes; the mark goes when the backend was not confirmed", async () => {
    page.bridge.handlers.check_backend_binary = () => ({ installed: false, path: null });
    page.bridge.handlers.check_mongosh_binary = () => ({ installed: false, path: null });
    let finish!: (status: unknown) => void;
    page.bridge.handlers.download_mongosh_binary = () => new Promise((resolve) => (finish = resolve));
    const onComplete = vi.fn();
    const { unmount } = render(<OnboardingDialog isOpen onComplete={onComplete} />);
    expect(useAuthStore.getState().inOnboarding).toBe(true);
    fireEvent.click(await screen.findByRole("button", { name: ONBOARDING_TEXTS.install }));
    expect(await screen.findByText(ONBOARDING_TEXTS.downloading)).toBeTruthy();
    await vi.waitFor(() => expect(page.bridge.listenerCount("mongosh-download-progress")).toBe(1));
    act(() => page.bridge.emit("mongosh-download-progress", { progress: 42.5, total_size: 400, downloaded: 170 }));
    expect(await screen.findByText("42.5 %")).toBeTruthy();
    await act(async () => finish({ installed: true, path: mongosh.path }));
    expect(await screen.findByText(ONBOARDING_TEXTS.done)).toBeTruthy();
    expect(page.bridge.listenerCount("mongosh-download-progress")).toBe(0);

    fireEvent.click(screen.getByRole("button", { name: ONBOARDING_TEXTS.next }));
    expect(await screen.findByText(ONBOARDING_TEXTS.finalBody)).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: ONBOARDING_TEXTS.back }));
    // going back does not check again
    expect(await screen.findByText(ONBOARDING_TEXTS.shellBody)).toBeTruthy();
    expect(callsOf(page.bridge, "check_mongosh_binary")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: ONBOARDING_TEXTS.next }));
    fireEvent.click(screen.getByRole("button", { name: ONBOARDING_TEXTS.start }));
    expect(onComplete).toHaveBeenCalledTimes(1);
    unmount();
    expect(useAuthStore.getState().inOnboarding).toBe(false);
  });

  it("records a download the backend cannot use as the failure on the last step", async () => {
    page.bridge.handlers.check_backend_binary = () => ({ installed: true, path: "/opt/tarnwick/binaries/py_backend" });
    page.bridge.handlers.check_mongosh_binary = () => ({ installed: false, path: null });
    await shellSettingsService.updateMongoshPath(null);
    page.bridge.handlers.download_mongosh_binary = () => ({ installed: true, path: "/nowhere/mongosh" });
    const { unmount } = render(<OnboardingDialog isOpen onComplete={() => undefined} />);
    fireEvent.click(await screen.findByRole("button", { name: ONBOARDING_TEXTS.install }));
    // offered again, and the reason waits for the last step
    expect(await screen.findByRole("button", { name: ONBOARDING_TEXTS.install })).toBeTruthy();
    expect(screen.queryByText(ONBOARDING_TEXTS.failed)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: ONBOARDING_TEXTS.next }));
    expect((await screen.findByRole("alert")).textContent).toBe(ONBOARDING_TEXTS.failed);
    await vi.waitFor(() => expect(callsOf(page.bridge, "check_backend_binary")).toHaveLength(1));
    await act(async () => undefined);
    unmount();
    // a confirmed backend keeps the mark for the page guard
    expect(useAuthStore.getState().inOnboarding).toBe(true);
  });

  it("says mongosh is already installed when the backend can run the copy", async () => {
    page.bridge.handlers.check_backend_binary = () => ({ installed: false, path: null });
    page.bridge.handlers.check_mongosh_binary = () => ({ installed: true, path: mongosh.path });
    render(<OnboardingDialog isOpen onComplete={() => undefined} />);
    expect(await screen.findByText(ONBOARDING_TEXTS.installed)).toBeTruthy();
    expect(screen.queryByRole("button", { name: ONBOARDING_TEXTS.install })).toBeNull();
    expect(callsOf(page.bridge, "download_mongosh_binary")).toHaveLength(0);
  });
});
