// @vitest-environment happy-dom
// The workspace card follows the native offer, except that an offer cleared
// while its install runs stays on screen for the install's outcome.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../../../testKit/fakeBridge.ts";
import type { UpdateInfo } from "../../../shared/native/index.ts";
import { UpdateCard } from "./UpdateCard.tsx";

const OFFER: UpdateInfo = { currentVersion: "1.2.20", version: "1.2.21", notes: null, pubDate: null, mandatory: false, canSelfInstall: true };
let bridge: FakeBridge;
let finishInstall: (failure: string) => void = () => undefined;

beforeEach(() => {
  bridge = installFakeBridge({
    desktop_update_status: () => OFFER,
    install_update: () =>
      new Promise((_resolve, reject) => {
        finishInstall = reject;
      }),
  });
});
afterEach(() => {
  cleanup();
  bridge.uninstall();
});

async function shownCard(): Promise<void> {
  render(<UpdateCard />);
  await screen.findByText("Tarnwick 1.2.21 is available");
  await waitFor(() => expect(bridge.listenerCount("desktop-update-cleared")).toBe(1));
}

it("a cleared offer goes away while nothing is installing", async () => {
  await shownCard();
  act(() => bridge.emit("desktop-update-cleared", null));
  expect(screen.queryByTestId("update-card")).toBeNull();
});

it("a cleared offer stays while its install runs, and the install's failure is shown on it", async () => {
  await shownCard();
  fireEvent.click(screen.getByRole("button", { name: "Restart to update" }));
  fireEvent.click(await screen.findByRole("button", { name: "Save and restart" }));
  await waitFor(() => expect(bridge.calls.some((call) => call.cmd === "install_update")).toBe(true));

  act(() => bridge.emit("desktop-update-cleared", null));
  expect(screen.getByTestId("update-card")).toBeTruthy();
  await act(async () => finishInstall("minisign signature verification failed"));
  expect(await screen.findByText("The update couldn't be verified, so it wasn't installed.")).toBeTruthy();
});
