// Update failures as the user reads them, the progress percent, and the
// install flow's save-then-install order.
import { describe, expect, it } from "vitest";
import { classifyUpdateError, updateProgressPercent } from "./updateErrors.ts";
import { runInstall, type InstallPhase } from "./useUpdateInstaller.ts";

describe("classifyUpdateError", () => {
  it.each([
    ["minisign signature mismatch; also a network error", "install", "The update couldn't be verified, so it wasn't installed.", true],
    ["Invalid pubkey", "check", "The update couldn't be verified, so it wasn't installed.", true],
    ["No update is available", "install", "That update is no longer available.", false],
    ["This installation is updated from the download page", "install", "This installation is updated from the download page.", true],
    ["Permission denied (os error 13)", "install", "The update couldn't be installed. Tarnwick wasn't allowed to replace its files.", true],
    ["No space left on device (os error 28)", "install", "The update couldn't be installed. There isn't enough free disk space.", false],
    ["error sending request for url", "check", "Tarnwick couldn't check for updates. The update server couldn't be reached.", false],
    ["error sending request for url", "install", "The update couldn't be installed. The update server couldn't be reached.", true],
    ["Could not fetch a valid release JSON from the remote", "check", "Tarnwick couldn't check for updates. The update server couldn't be reached.", false],
    ["something odd", "check", "Tarnwick couldn't check for updates.", true],
  ] as const)("%s during %s", (text, stage, summary, offerDownload) => {
    const result = classifyUpdateError(text, stage);
    expect(result.summary).toBe(summary);
    expect(result.offerDownload).toBe(offerDownload);
  });
});

describe("updateProgressPercent", () => {
  it.each([
    [{ downloaded: 50, total: 0 }, null],
    [{ downloaded: 1, total: 3 }, 33],
    [{ downloaded: 2, total: 3 }, 67],
    [{ downloaded: 12, total: 10 }, 100],
    [{ downloaded: 5, total: null }, null],
    [null, null],
  ])("%j → %s", (progress, expected) => {
    expect(updateProgressPercent(progress)).toBe(expected);
  });
});

describe("runInstall", () => {
  const phases = () => {
    const seen: InstallPhase[] = [];
    return { seen, record: (phase: InstallPhase) => seen.push(phase) };
  };

  it("a failing flush is a save error with its cause and never installs", async () => {
    let installed = false;
    const { seen, record } = phases();
    const error = await runInstall({}, { flush: () => Promise.reject(new Error("disk is read-only")), install: async () => (installed = true) }, record);
    expect(error).toEqual({ kind: "save", message: "Your open tabs and drafts couldn't be saved, so Tarnwick didn't restart. (disk is read-only)" });
    expect(installed).toBe(false);
    expect(seen).toEqual(["saving", "idle"]);
  });

  it("Restart without saving skips the flush; an install failure is classified for install", async () => {
    let flushed = false;
    const { seen, record } = phases();
    const error = await runInstall(
      { skipSave: true },
      { flush: async () => void (flushed = true), install: () => Promise.reject(new Error("signature verification failed")) },
      record,
    );
    expect(flushed).toBe(false);
    expect(seen).toEqual(["installing", "idle"]);
    expect(error).toMatchObject({ kind: "install", summary: "The update couldn't be verified, so it wasn't installed.", offerDownload: true });
  });
});
