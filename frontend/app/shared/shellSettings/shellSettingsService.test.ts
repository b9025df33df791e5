// Shell settings: the normaliser's rules, the usability check, and the calls against the real
// local backend stand-in.
import { chmodSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../localBackend/index.ts";
import { installBackendPage, startStandin, type Standin } from "../../../testKit/localBackendStandin.ts";
import {
  ENGINE_CANNOT_FIND,
  INSTALL_WITH_DOWNLOADER,
  NOT_DESKTOP_SETTINGS,
  ensureMongoshUsable,
  formatBytes,
  formatPercent,
  normalizeShellSettings,
  shellSettingsService,
  type MongoshSettings,
} from "./shellSettingsService.ts";

const mongosh = (effectivePath: string | null): MongoshSettings => ({ customPath: null, effectivePath, source: "bundled", version: null });

describe("normalizeShellSettings", () => {
  it("keeps known values and turns the rest into null, none and false", () => {
    expect(
      normalizeShellSettings({ mode: "desktop", mongosh: { customPath: "", effectivePath: 7, source: "weird", version: "2.1" }, persistentSessions: "true" }),
    ).toEqual({ mode: "desktop", mongosh: { customPath: null, effectivePath: null, source: "none", version: "2.1" }, persistentSessions: false });
    expect(normalizeShellSettings({ mode: "desktop", mongosh: { source: "system" }, persistentSessions: true }).persistentSessions).toBe(true);
  });

  it.each([[null], ["desktop"], [{ mongosh: {} }], [{ mode: "web" }], [[{ mode: "desktop" }]]])("refuses %j", (reply) => {
    expect(() => normalizeShellSettings(reply)).toThrow(NOT_DESKTOP_SETTINGS);
  });
});

describe("ensureMongoshUsable", () => {
  it.each([
    [null, mongosh("/x/mongosh"), INSTALL_WITH_DOWNLOADER],
    [{ installed: false, path: null }, mongosh("/x/mongosh"), INSTALL_WITH_DOWNLOADER],
    [{ installed: true, path: null }, mongosh("/x/mongosh"), INSTALL_WITH_DOWNLOADER],
    [{ installed: true, path: "/x/mongosh" }, mongosh(null), ENGINE_CANNOT_FIND],
    [{ installed: true, path: "/x/mongosh" }, mongosh("/x/mongosh"), null],
  ])("status %j with backend %j", async (status, settings, failure) => {
    let asked = 0;
    const outcome = ensureMongoshUsable(status, async () => (asked++, settings));
    if (failure) await expect(outcome).rejects.toThrow(failure);
    else await expect(outcome).resolves.toBeUndefined();
    // the backend is asked only once the native side has a copy
    expect(asked).toBe(status?.installed && status.path ? 1 : 0);
  });
});

it.each([
  [0, "0 Bytes"],
  [512, "512 Bytes"],
  [1536, "1.5 KB"],
  [1048576, "1 MB"],
  [123456789, "117.74 MB"],
  [3 * 1024 ** 3, "3 GB"],
])("formatBytes(%i) is %s", (bytes, text) => {
  expect(formatBytes(bytes)).toBe(text);
});

it("writes an unknown progress as 0.0 %", () => {
  expect(formatPercent(0)).toBe("0.0 %");
  expect(formatPercent(undefined)).toBe("0.0 %");
  expect(formatPercent(42.25)).toBe("42.3 %");
});

describe("ShellSettingsService against the stand-in", () => {
  let standin: Standin;
  let page: ReturnType<typeof installBackendPage>;
  beforeAll(async () => {
    standin = await startStandin();
  });
  afterAll(() => standin?.stop());
  beforeEach(() => {
    page = installBackendPage(standin, "shell-settings-user");
    resetCloudSession();
    mongoServiceClient.clearPort();
  });
  afterEach(() => page.bridge.uninstall());

  it("saves a path that answers --version, refuses one that does not, and clears it", async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "fake-mongosh."));
    const binary = path.join(dir, "mongosh");
    writeFileSync(binary, "#!/bin/sh\necho 2.12.0\n");
    chmodSync(binary, 0o755);
    expect((await shellSettingsService.getSettings()).mode).toBe("desktop");
    const saved = await shellSettingsService.updateMongoshPath(`  ${dir}  `);
    expect(saved.mongosh).toEqual({ customPath: dir, effectivePath: binary, source: "custom", version: "2.12.0" });
    await expect(shellSettingsService.updateMongoshPath("/bin/false")).rejects.toThrow("/bin/false");
    expect((await shellSettingsService.getSettings()).mongosh.customPath).toBe(dir);
    expect((await shellSettingsService.updateMongoshPath("   ")).mongosh.customPath).toBeNull();
    await shellSettingsService.setPersistentSessions(false);
    expect((await shellSettingsService.getSettings()).persistentSessions).toBe(false);
  });
});
