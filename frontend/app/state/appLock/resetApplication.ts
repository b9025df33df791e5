// The data reset as the lock screen and Settings start it.
import { clearAllPersistedData } from "../../shared/persistence/index.ts";
import { boundedLogout } from "../auth/sessionKeeper.ts";
import { resetLocalData } from "./appLockClient.ts";

export function resetApplication(): Promise<void> {
  return resetLocalData({ clearPersistedData: clearAllPersistedData });
}

/**
 * The reset from Settings, where the user is signed in: the saved sign-in goes with the local
 * data, so the service's session is ended first rather than left alive.
 */
export async function resetApplicationSignedIn(): Promise<void> {
  await boundedLogout();
  return resetApplication();
}
