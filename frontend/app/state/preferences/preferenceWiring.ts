// Where the synced preferences reach the rest of the page: the store follows
// the signed-in user and the selected organisation, reloads quietly when the
// page becomes visible, and hands the idle sign-out to the session keeper.
import { sessionKeeper } from "../auth/sessionKeeper.ts";
import { useAuthStore, type AuthState } from "../authStore.ts";
import { currentPreferences, useUserSettingsStore } from "../userSettingsStore.ts";

const identityOf = (state: AuthState): string | null =>
  state.isAuthenticated && !state.isLoggingOut && typeof state.user?.id === "string" && state.user.id !== "" ? state.user.id : null;
const orgOf = (state: AuthState): string | null => state.organizations?.selectedOrg?.orgId ?? null;

/** The idle sign-out in force: the synced preference once loaded, else none. */
export function idleMinutesPreference(): number {
  return currentPreferences().session.idleTimeoutMinutes;
}

let wired: (() => void) | null = null;

export function wirePreferences(): () => void {
  if (wired) return wired;
  const settings = useUserSettingsStore.getState;
  settings().activate(identityOf(useAuthStore.getState()));
  const stopAuth = useAuthStore.subscribe((state, before) => {
    settings().activate(identityOf(state));
    if (orgOf(state) !== orgOf(before) && identityOf(state) !== null) void settings().load();
  });
  const stopIdle = useUserSettingsStore.subscribe((state, before) => {
    const minutes = currentPreferences(state).session.idleTimeoutMinutes;
    if (minutes !== currentPreferences(before).session.idleTimeoutMinutes && sessionKeeper.getStatus().started) sessionKeeper.setIdleTimeout(minutes);
  });
  const onVisible = () => {
    if (document.visibilityState === "visible") void settings().load({ background: true });
  };
  document.addEventListener("visibilitychange", onVisible);
  wired = () => {
    stopAuth();
    stopIdle();
    document.removeEventListener("visibilitychange", onVisible);
    wired = null;
  };
  return wired;
}
