// A sign-in made in the browser for the desktop program: while pending, the
// finished sign-in goes to "/auth/open-app", which hands it back by deep link.
export const DESKTOP_HANDOFF_KEY = "tw_desktop_handoff";
export const DESKTOP_HANDOFF_STATE_KEY = "tw_desktop_handoff_state";
export const DESKTOP_CALLBACK = "tarnwick://oauth/callback";

function quietly<T>(work: () => T, otherwise: T): T {
  try {
    return work();
  } catch {
    return otherwise;
  }
}

export const desktopHandoff = {
  /** Marks the hand-off pending, keeping the desktop's `state` to pass back. */
  markPending(state?: string | null): void {
    quietly(() => {
      sessionStorage.setItem(DESKTOP_HANDOFF_KEY, "1");
      if (state) sessionStorage.setItem(DESKTOP_HANDOFF_STATE_KEY, state);
      else sessionStorage.removeItem(DESKTOP_HANDOFF_STATE_KEY);
    }, undefined);
  },
  isPending: () => quietly(() => sessionStorage.getItem(DESKTOP_HANDOFF_KEY) === "1", false),
  state: () => quietly(() => sessionStorage.getItem(DESKTOP_HANDOFF_STATE_KEY), null),
  clear(): void {
    quietly(() => {
      sessionStorage.removeItem(DESKTOP_HANDOFF_KEY);
      sessionStorage.removeItem(DESKTOP_HANDOFF_STATE_KEY);
    }, undefined);
  },
  /** The link back to the desktop; a browser sign-in started there carries its `state` along. */
  link(exchangeCode: string, state?: string | null): string {
    const query = new URLSearchParams({ exchangeCode, source: "web-login" });
    if (state) query.set("state", state);
    return `${DESKTOP_CALLBACK}?${query.toString()}`;
  },
};
