import { mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { ScopedStore } from "../src/store.js";

const dirs: string[] = [];
afterEach(() => dirs.splice(0).forEach((dir) => rmSync(dir, { recursive: true, force: true })));
function freshStore() {
  const dir = mkdtempSync(path.join(tmpdir(), "local-backend-store."));
  dirs.push(dir);
  return { dir, store: new ScopedStore(dir), files: () => readdirSync(path.join(dir, "local-backend-store")) };
}

describe("scoped store", () => {
  it("keeps every user and organisation apart, whatever their ids hold", async () => {
    const { store, files } = freshStore();
    const scopes = [
      { uid: "u1", orgId: null },
      { uid: "u10", orgId: null },
      { uid: "u1", orgId: "org" },
      { uid: "../u1", orgId: null },
      { uid: "a/b", orgId: "c/d" },
      { uid: "personal", orgId: null },
    ];
    for (const [index, scope] of scopes.entries()) await store.update(scope, "items", [] as number[], () => [index]);
    for (const [index, scope] of scopes.entries()) expect(await store.read(scope, "items", []), JSON.stringify(scope)).toEqual([index]);
    expect(files()).toHaveLength(scopes.length);
    expect(files().every((name) => !name.includes("/") && !name.startsWith("."))).toBe(true);
  });

  it("writes privately and leaves no temporary file behind", async () => {
    const { dir, store, files } = freshStore();
    await store.update({ uid: "u", orgId: null }, "items", [] as string[], (items) => [...items, "x"]);
    expect(files()).toHaveLength(1);
    expect(statSync(path.join(dir, "local-backend-store", files()[0])).mode & 0o777).toBe(0o600);
  });

  it("loses no update when many arrive at once", async () => {
    const { store } = freshStore();
    const scope = { uid: "u", orgId: null };
    await Promise.all(Array.from({ length: 25 }, (_, i) => store.update(scope, "items", [] as number[], (items) => [...items, i])));
    expect((await store.read<number[]>(scope, "items", [])).sort((a, b) => a - b)).toEqual(Array.from({ length: 25 }, (_, i) => i));
  });

  it("tells a missing entry by the fallback it was given", async () => {
    const { store } = freshStore();
    expect(await store.read({ uid: "nobody", orgId: null }, "items", "none")).toBe("none");
  });
});
