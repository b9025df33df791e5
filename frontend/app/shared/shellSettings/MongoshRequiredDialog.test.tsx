// @vitest-environment happy-dom
// The "MongoDB Shell Required" dialog over a scripted bridge and the real local backend stand-in.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../localBackend/index.ts";
import { installBackendPage, startStandin, type Standin } from "../../../testKit/localBackendStandin.ts";
import { callsOf } from "../../../testKit/callsOf.ts";
import { MongoshRequiredDialog, REQUIRED_TEXTS } from "./MongoshRequiredDialog.tsx";

let standin: Standin;
let page: ReturnType<typeof installBackendPage>;

beforeAll(async () => {
  standin = await startStandin();
});
afterAll(() => standin?.stop());
beforeEach(() => {
  page = installBackendPage(standin, "mongosh-dialog-user");
  resetCloudSession();
  mongoServiceClient.clearPort();
});
afterEach(() => {
  cleanup();
  page.bridge.uninstall();
});

describe("MongoshRequiredDialog", () => {
  it("offers Retry Setup, not a download, when the backend cannot see an installed copy", async () => {
    // the stand-in finds no mongosh at that path, so its effectivePath is null
    page.bridge.handlers.check_mongosh_binary = () => ({ installed: true, path: "/nowhere/mongosh" });
    render(<MongoshRequiredDialog open onOpenChange={() => undefined} />);
    expect(await screen.findByText(REQUIRED_TEXTS.notReady)).toBeTruthy();
    expect(screen.getByRole("button", { name: REQUIRED_TEXTS.retry })).toBeTruthy();
    expect(screen.queryByRole("button", { name: REQUIRED_TEXTS.download })).toBeNull();
    expect(callsOf(page.bridge, "download_mongosh_binary")).toHaveLength(0);
  });

  it("shows 0.0 % for a download without a size, and the failure text when it ends unusable", async () => {
    page.bridge.handlers.check_mongosh_binary = () => ({ installed: false, path: null });
    let finish!: (status: unknown) => void;
    page.bridge.handlers.download_mongosh_binary = () => new Promise((resolve) => (finish = resolve));
    render(<MongoshRequiredDialog open onOpenChange={() => undefined} />);
    expect(await screen.findByText(REQUIRED_TEXTS.notFound)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: REQUIRED_TEXTS.download }));
    expect(await screen.findByRole("button", { name: REQUIRED_TEXTS.downloading })).toBeTruthy();
    act(() => page.bridge.emit("mongosh-download-progress", { progress: 0, total_size: 0, downloaded: 2048 }));
    expect((await screen.findByTestId("mongosh-download-percent")).textContent).toBe("0.0 %");
    await act(async () => finish({ installed: true, path: "/nowhere/mongosh" }));
    expect(await screen.findByText(REQUIRED_TEXTS.downloadFailed)).toBeTruthy();
    expect(screen.queryByTestId("mongosh-download-percent")).toBeNull();
  });
});
