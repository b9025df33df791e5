// The folder store against the real local backend stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../shared/localBackend/index.ts";
import { installBackendPage, startStandin, type Standin } from "../../testKit/localBackendStandin.ts";
import { FAILED_TO_CREATE_FOLDER, FAILED_TO_FETCH_FOLDERS, UNCATEGORIZED_FOLDER_ID, useFolderStore } from "./folderStore.ts";

let standin: Standin;
let page: ReturnType<typeof installBackendPage>;
let testNumber = 0;
const initial = useFolderStore.getState();
const store = () => useFolderStore.getState();

beforeAll(async () => {
  standin = await startStandin();
});
afterAll(() => standin?.stop());
beforeEach(async () => {
  page = installBackendPage(standin, `folder-user-${++testNumber}`);
  resetCloudSession();
  mongoServiceClient.clearPort();
  useFolderStore.setState({ ...initial, expandedFolderIds: new Set() }, true);
  await standin.clearScripts();
});
afterEach(() => page.bridge.uninstall());

describe("folder store", () => {
  it("starts on the Uncategorized group and toggles selection and expansion", () => {
    expect(store().selectedFolderId).toBe(UNCATEGORIZED_FOLDER_ID);
    store().selectFolder("f1");
    store().selectFolder("f1");
    expect(store().selectedFolderId).toBeNull();
    store().toggleFolderExpanded("uncategorized");
    expect(store().expandedFolderIds.has("uncategorized")).toBe(true);
    store().toggleFolderExpanded("uncategorized");
    expect(store().expandedFolderIds.size).toBe(0);
  });

  it("creates, renames and deletes, reloading the list after each", async () => {
    await store().createFolder(" Work ");
    expect(store().folders.map((folder) => folder.name)).toEqual([" Work "]);
    const id = store().folders[0]!.id;
    await store().updateFolder(id, "Prod");
    expect(store().folders.map((folder) => folder.name)).toEqual(["Prod"]);
    await store().deleteFolder(id);
    expect(store().folders).toEqual([]);
    expect([store().isLoading, store().error]).toEqual([false, null]);
  });

  it("keeps its own failure texts and leaves the list as the backend last gave it", async () => {
    await store().createFolder("Kept");
    await standin.script({ method: "POST", path: "/api/v1/folders/", status: 500, body: { detail: "disk full" } });
    await expect(store().createFolder("Lost")).rejects.toThrow("disk full");
    expect([store().error, store().isLoading]).toEqual([FAILED_TO_CREATE_FOLDER, false]);
    expect(store().folders.map((folder) => folder.name)).toEqual(["Kept"]);

    await standin.script({ method: "GET", path: "/api/v1/folders/", status: 500, body: { detail: "boom" } });
    await expect(store().fetchFolders()).resolves.toBe(false);
    expect(store().error).toBe(FAILED_TO_FETCH_FOLDERS);
  });
});
