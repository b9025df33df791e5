// @vitest-environment happy-dom
// Settings › MongoDB Shell over a scripted bridge and the real local backend stand-in: the
// shell in use, a refused path as a field error, an uninstall that also clears a custom path
// naming the removed copy, and a reply that is not the desktop's.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../../../shared/localBackend/index.ts";
import { getMongoshSettings, NOT_DESKTOP_SETTINGS, shellSettingsService } from "../../../../shared/shellSettings/shellSettingsService.ts";
import { callsOf } from "../../../../../testKit/callsOf.ts";
import { installBackendPage, type Standin } from "../../../../../testKit/localBackendStandin.ts";
import { versionOnlyMongosh, withShellStandin } from "../../../../../testKit/versionOnlyMongosh.ts";
import { SHELL_PAGE_TEXTS, ShellPage } from "./ShellPage.tsx";

let page: ReturnType<typeof installBackendPage>;

const shared = withShellStandin("2.12.1");
let standin: Standin;
let mongosh: ReturnType<typeof versionOnlyMongosh>;
beforeEach(async () => {
  ({ standin, mongosh } = shared);
  page = installBackendPage(standin, "shell-settings-user");
  resetCloudSession();
  mongoServiceClient.clearPort();
  await shellSettingsService.updateMongoshPath(null);
  await standin.clearScripts();
  await standin.clearRequests();
});
afterEach(() => {
  cleanup();
  page.bridge.uninstall();
});

const pathField = () => screen.getByPlaceholderText("/usr/local/bin/mongosh") as HTMLInputElement;
const pathBodies = async () =>
  (await standin.requests()).filter((r) => r.method === "PUT" && r.url.includes("/settings/mongosh-path")).length;

describe("ShellPage", () => {
  it("saves a custom path that runs, and shows a path that does not as a field error without saving it", async () => {
    page.bridge.handlers.check_mongosh_binary = () => ({ installed: false, path: null });
    render(<ShellPage />);
    expect(await screen.findByText("No custom path set.")).toBeTruthy();
    expect(screen.getByText("Not installed. Install it to use the Shell tab without setting up mongosh yourself.")).toBeTruthy();

    fireEvent.change(pathField(), { target: { value: `  ${mongosh.path}  ` } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Custom path")).toBeTruthy();
    expect(screen.getByText("A mongosh binary you chose.")).toBeTruthy();
    expect(screen.getByText(mongosh.path)).toBeTruthy();
    expect(screen.getByText("2.12.1")).toBeTruthy();
    expect(screen.getByText("Saved path is checked when you save.")).toBeTruthy();

    const bad = "/nowhere/at/all/mongosh";
    fireEvent.change(pathField(), { target: { value: bad } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect((await screen.findByRole("alert")).textContent).toBe(`${bad} is not a mongosh that answers --version`);
    expect(pathField().getAttribute("aria-invalid")).toBe("true");
    expect((await getMongoshSettings()).customPath).toBe(mongosh.path);
    // typing again takes the error away
    fireEvent.change(pathField(), { target: { value: mongosh.path } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("uninstalls the bundled copy and clears a custom path that named it, then shows nothing in use", async () => {
    let installed = true;
    page.bridge.handlers.check_mongosh_binary = () => (installed ? { installed: true, path: mongosh.path } : { installed: false, path: null });
    page.bridge.handlers.uninstall_mongosh_binary = () => ((installed = false), { installed: false, path: null });
    await shellSettingsService.updateMongoshPath(mongosh.path);
    render(<ShellPage />);
    expect(await screen.findByText(`Installed at ${mongosh.path}`)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Uninstall" }));
    const dialog = await screen.findByRole("alertdialog").catch(() => screen.findByRole("dialog"));
    expect(within(dialog).getByText("Uninstall the bundled MongoDB Shell?")).toBeTruthy();
    const before = await pathBodies();
    fireEvent.click(within(dialog).getByRole("button", { name: "Uninstall" }));
    expect(await screen.findByText("No custom path set.")).toBeTruthy();
    expect(await screen.findByText("Not found")).toBeTruthy();
    expect(screen.getByText("None")).toBeTruthy();
    expect(callsOf(page.bridge, "uninstall_mongosh_binary")).toHaveLength(1);
    expect(await pathBodies()).toBe(before + 1);
  });

  it("keeps another custom path when the bundled copy is removed", async () => {
    page.bridge.handlers.check_mongosh_binary = () => ({ installed: true, path: "/data/com.tarnwick.app/mongosh/mongosh" });
    page.bridge.handlers.uninstall_mongosh_binary = () => ({ installed: false, path: null });
    await shellSettingsService.updateMongoshPath(mongosh.path);
    render(<ShellPage />);
    fireEvent.click(await screen.findByRole("button", { name: "Uninstall" }));
    const dialog = await screen.findByRole("alertdialog").catch(() => screen.findByRole("dialog"));
    const before = await pathBodies();
    fireEvent.click(within(dialog).getByRole("button", { name: "Uninstall" }));
    // the section reloads both once the removal is done
    await vi.waitFor(() => expect(callsOf(page.bridge, "check_mongosh_binary")).toHaveLength(2));
    expect(callsOf(page.bridge, "uninstall_mongosh_binary")).toHaveLength(1);
    expect(await pathBodies()).toBe(before);
    expect((await getMongoshSettings()).customPath).toBe(mongosh.path);
  });

  it("shows the restart message and no settings for a reply that is not the desktop's", async () => {
    page.bridge.handlers.check_mongosh_binary = () => ({ installed: false, path: null });
    await standin.script({ method: "GET", path: "/api/v1/settings/", status: 200, body: { mode: "web" }, times: 1 });
    render(<ShellPage />);
    const failure = await screen.findByText(SHELL_PAGE_TEXTS.readFailed);
    expect(failure.parentElement?.textContent).toContain(NOT_DESKTOP_SETTINGS + SHELL_PAGE_TEXTS.mayBeStarting);
    expect(screen.queryByText("Shell in use")).toBeNull();
  });
});
