import { useEffect, useRef, useState, type ReactNode } from "react";
import { signedOutNotice } from "../state/auth/notices.ts";
import { sessionKeeper } from "../state/auth/sessionKeeper.ts";
import { idleMinutesPreference, wirePreferences } from "../state/preferences/preferenceWiring.ts";
import { getAccessToken } from "../shared/cloud/tokenStores.ts";
import { useAuthStore } from "../state/authStore.ts";
import { checkBackendBinary, isDesktopApp, onNativeEvent, type UnlistenFn } from "../shared/native/index.ts";
import { currentPath, isAuthPath, usePathname } from "../shared/routing/router.ts";
import { restoreSession } from "../shared/cloud/client.ts";
import { frontendLogger } from "../shared/diagnostics/frontendLogger.ts";
import { toast } from "../shared/toast/toastCenter.ts";
import { Spinner } from "../shared/ui/Spinner.tsx";
import { StartupProgress } from "./StartupProgress.tsx";
import { mongoServiceClient } from "../shared/localBackend/index.ts";

export const STARTUP_TEXTS = {
  initializing: "Initializing...",
  loggingOut: "Logging out...",
  signedOut: "You were signed out",
} as const;

export const FALLBACK_READY_MS = 30000;
export const POLL_MS = 1000;
export const POLLS_BEFORE_GIVING_UP = 20;
export const GIVE_UP_AFTER_MS = 22500;
const KEEPER_CHECK_MS = 250;
const KEEPER_CHECKS = 20;

function FullWindowSpinner({ label }: { label: string }) {
  return (
    <div className="gate-center">
      <Spinner size="lg" label={label} />
      <p>{label}</p>
    </div>
  );
}

/** Listens to a native event for the component's life. */
function useNativeEvent<K extends "backend-ready" | "backend-not-found">(
  enabled: boolean,
  event: K,
  handler: () => void,
) {
  const handlerRef = useRef(handler);
  useEffect(() => {
    handlerRef.current = handler;
  });
  useEffect(() => {
    if (!enabled) return;
    let stop: UnlistenFn | undefined;
    let gone = false;
    onNativeEvent(event, () => handlerRef.current())
      .then((unlisten) => {
        if (gone) void unlisten();
        else stop = unlisten;
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      void stop?.();
    };
  }, [enabled, event]);
}

/** Waits for the local backend (and the splash) before the page is shown. */
export function StartupGate({ children }: { children: ReactNode }) {
  const desktop = isDesktopApp();
  const path = usePathname();
  const signingOut = useAuthStore((s) => s.isLoggingOut);
  const signedIn = useAuthStore((s) => s.isAuthenticated && typeof s.user?.id === "string" && s.user.id !== "");
  const [binaryInstalled, setBinaryInstalled] = useState<boolean | null>(desktop ? null : true);
  const [backendReady, setBackendReady] = useState(!desktop);
  const [stagesComplete, setStagesComplete] = useState(!desktop);
  const isReady = backendReady && stagesComplete;
  const [firstRender] = useState(() => performance.now());
  const signedInRef = useRef(signedIn);
  useEffect(() => {
    signedInRef.current = signedIn;
  });

  useEffect(() => wirePreferences(), []);

  // Small jobs at mount: the sign-out notice, the session keeper, synced preferences.
  useEffect(() => {
    // The workspace gate restores a session from the keyring; starting it now
    // lets it run while the backend starts and the splash plays.
    if (isDesktopApp() && !getAccessToken() && !isAuthPath(currentPath())) void restoreSession();
    const notice = signedOutNotice.take();
    if (notice) toast({ title: STARTUP_TEXTS.signedOut, description: notice });
    let checks = 0;
    const lookForToken = () => {
      checks += 1;
      if (getAccessToken()) {
        sessionKeeper.start(idleMinutesPreference());
        return true;
      }
      return checks >= KEEPER_CHECKS;
    };
    if (lookForToken()) return;
    const keeper = setInterval(() => lookForToken() && clearInterval(keeper), KEEPER_CHECK_MS);
    return () => clearInterval(keeper);
  }, []);

  const binaryMissing = () => {
    setBinaryInstalled(false);
    if (signedInRef.current) useAuthStore.getState().setShowOnboarding(true);
  };

  useEffect(() => {
    if (!desktop) return;
    let current = true;
    checkBackendBinary().then(
      (status) => {
        if (!current) return;
        if (status.installed) setBinaryInstalled(true);
        else binaryMissing();
      },
      () => current && binaryMissing(),
    );
    return () => {
      current = false;
    };
  }, [desktop, signedIn]);

  useNativeEvent(desktop, "backend-not-found", binaryMissing);
  // Whichever comes first, the event or a polled port, tells the backend is ready.
  const backendFound = () => {
    if (performance.getEntriesByName("tarnwick:backend-ready").length === 0) performance.mark("tarnwick:backend-ready");
    setBackendReady(true);
  };
  useNativeEvent(desktop && binaryInstalled === true, "backend-ready", backendFound);

  useEffect(() => {
    if (!desktop || !isReady || binaryInstalled !== true) return;
    // The start-up figures read these marks.
    performance.mark("tarnwick:gate-ready");
    frontendLogger.info("STARTUP", "Workspace ready", { waitedMs: Math.round(performance.now() - firstRender) });
  }, [desktop, isReady, binaryInstalled, firstRender]);

  // The fallback timer and the port poll, until the gate is ready.
  useEffect(() => {
    if (!desktop || binaryInstalled !== true || isReady) return;
    if (backendReady) return;
    const fallback = setTimeout(() => setBackendReady(true), FALLBACK_READY_MS);
    let polls = 0;
    let live = true;
    const poll = () => {
      polls += 1;
      const number = polls;
      mongoServiceClient.getPort().then(
        (port) => {
          if (!live) return;
          if (port !== null) backendFound();
          else if (number >= POLLS_BEFORE_GIVING_UP || performance.now() - firstRender > GIVE_UP_AFTER_MS) setBackendReady(true);
        },
        () => {
          if (!live) return;
          const waited = performance.now() - firstRender;
          if (number >= POLLS_BEFORE_GIVING_UP || waited > GIVE_UP_AFTER_MS) setBackendReady(true);
        },
      );
    };
    poll();
    const poller = setInterval(poll, POLL_MS);
    return () => {
      live = false;
      clearTimeout(fallback);
      clearInterval(poller);
    };
  }, [desktop, binaryInstalled, backendReady, isReady, firstRender]);

  if (binaryInstalled === false) return <>{children}</>;
  if (isAuthPath(path)) return signingOut ? <FullWindowSpinner label={STARTUP_TEXTS.loggingOut} /> : <>{children}</>;
  if (binaryInstalled === null) {
    return <FullWindowSpinner label={signingOut ? STARTUP_TEXTS.loggingOut : STARTUP_TEXTS.initializing} />;
  }
  if (!isReady) return <StartupProgress backendReady={backendReady} onComplete={() => setStagesComplete(true)} />;
  return <>{children}</>;
}
