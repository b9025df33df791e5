// The data reset as the lock screen and Settings start it.
import { resetLocalData } from "./appLockClient.ts";

const STATE_DATABASE = "tarnwick-state";

function deleteStateDatabase(): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(STATE_DATABASE);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error ?? new Error("delete failed"));
    // Another tab holding it open: the native reset clears the web data anyway.
    request.onblocked = () => resolve();
  });
}

export function resetApplication(): Promise<void> {
  return resetLocalData({ clearPersistedData: deleteStateDatabase });
}
