import { mkdtemp, mkdir, readFile, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { BUILD_RECORD_NAME, exportDigest, settingsFromEnvironment, writeBuildRecord } from "./buildRecord.ts";

const settings = { profile: "production", apiUrl: "https://api.example.test", reportApiUrl: "https://r.example.test" };

describe("the build record", () => {
  let root = "";
  beforeEach(async () => {
    root = await mkdtemp(join(tmpdir(), "build-record-"));
    await mkdir(join(root, "reports", "_app"), { recursive: true });
    await writeFile(join(root, "index.html"), "<html></html>");
    await writeFile(join(root, "reports", "_app", "a.js"), "console.log(1)");
  });
  afterEach(async () => {
    await rm(root, { recursive: true, force: true });
  });

  it("holds the schema, the settings and a digest of the export", async () => {
    await writeBuildRecord(root, settings);
    const record = JSON.parse(await readFile(join(root, BUILD_RECORD_NAME), "utf8"));
    expect(record).toEqual({ schemaVersion: 1, ...settings, digest: expect.stringMatching(/^[0-9a-f]{64}$/) });
  });

  it("does not digest itself, so writing it again gives the same digest", async () => {
    const first = await writeBuildRecord(root, settings);
    const second = await writeBuildRecord(root, settings);
    expect(second.digest).toBe(first.digest);
  });

  it.each([
    ["a changed file", (dir: string) => writeFile(join(dir, "index.html"), "<html>!</html>")],
    ["an added file", (dir: string) => writeFile(join(dir, "extra.svg"), "<svg/>")],
    ["a renamed file", (dir: string) => rename(join(dir, "index.html"), join(dir, "home.html"))],
    ["a removed file", (dir: string) => rm(join(dir, "reports", "_app", "a.js"))],
  ])("changes with %s", async (_name, change) => {
    const before = await exportDigest(root);
    await change(root);
    expect(await exportDigest(root)).not.toBe(before);
  });

  it("takes the service addresses from the environment, else the placeholders", () => {
    expect(settingsFromEnvironment({ TARNWICK_API_URL: "https://a.test" }, "production")).toEqual({
      profile: "production",
      apiUrl: "https://a.test",
      reportApiUrl: "https://reports.tarnwick.invalid",
    });
    expect(settingsFromEnvironment({}, "development").apiUrl).toBe("https://api.tarnwick.invalid");
  });
});
