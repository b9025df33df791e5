// The data reset as the lock screen and Settings start it.
import { clearAllPersistedData } from "../../stores/persistence/index.ts";
import { resetLocalData } from "./appLockClient.ts";

export function resetApplication(): Promise<void> {
  return resetLocalData({ clearPersistedData: clearAllPersistedData });
}
