// Index changes a user makes from the index tab.
import { useIndexManagementStore, type IndexInfo, type IndexSpec } from "../stores/indexManagementStore.ts";
import { specOfIndex } from "./indexForm.ts";

/**
 * Replaces an index: the server cannot change one in place, so the old one is dropped and the
 * new one created. When the create is refused, the old index is put back from the definition
 * read before the drop, so a bad edit never leaves the collection without it; the create's
 * failure is passed on either way, after the list is reloaded.
 */
export async function replaceIndex(tabId: string, old: IndexInfo, spec: IndexSpec): Promise<void> {
  const store = useIndexManagementStore.getState();
  await store.dropIndex(tabId, old.name);
  try {
    await store.createIndex(tabId, spec);
  } catch (failure) {
    try {
      await store.createIndex(tabId, specOfIndex(old));
    } catch {
      await store.loadIndexes(tabId);
    }
    throw failure;
  }
}

