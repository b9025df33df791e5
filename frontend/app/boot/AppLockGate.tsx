import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { getAppLockStatus, onAppLockChanged } from "../state/appLock/appLockClient.ts";
import { errorText, isDesktopApp } from "../shared/native/index.ts";
import { AppLockScreen } from "../features/settings/appLock/AppLockScreen.tsx";
import { Button } from "../shared/ui/Button.tsx";
import { Spinner } from "../shared/ui/Spinner.tsx";

export const GATE_TEXTS = {
  checking: "Starting Tarnwick…",
  errorTitle: "Tarnwick couldn't check the app lock",
  errorText: "For your security the app stays closed until this check succeeds.",
  retry: "Retry",
} as const;

type GateState = { kind: "checking" } | { kind: "open" } | { kind: "locked" } | { kind: "error"; message: string };

/** Holds the whole window behind the app lock until the native side says it is open. */
export function AppLockGate({ children }: { children: ReactNode }) {
  const desktop = isDesktopApp();
  const [state, setState] = useState<GateState>(desktop ? { kind: "checking" } : { kind: "open" });
  // Each request and event takes the next number; only the newest may apply.
  const latest = useRef(0);

  const request = useCallback(() => {
    const request = ++latest.current;
    getAppLockStatus().then(
      (status) => {
        if (request === latest.current) setState({ kind: status.unlocked ? "open" : "locked" });
      },
      (failure: unknown) => {
        if (request === latest.current) setState({ kind: "error", message: errorText(failure) });
      },
    );
  }, []);

  const check = useCallback(() => {
    setState({ kind: "checking" });
    request();
  }, [request]);

  useEffect(() => {
    if (!desktop) return;
    let stop: (() => Promise<unknown>) | undefined;
    let gone = false;
    onAppLockChanged((status) => {
      latest.current += 1;
      setState({ kind: status.unlocked ? "open" : "locked" });
    })
      .then((unlisten) => {
        if (gone) void unlisten();
        else stop = unlisten;
      })
      .catch(() => undefined);
    request();
    return () => {
      gone = true;
      void stop?.();
    };
  }, [desktop, request]);

  switch (state.kind) {
    case "open":
      return <>{children}</>;
    case "locked":
      return (
        <main className="gate-center">
          <AppLockScreen onUnlocked={check} />
        </main>
      );
    case "error":
      return (
        <main className="gate-center">
          <section className="tw-card gate-card" role="alert">
            <h1>{GATE_TEXTS.errorTitle}</h1>
            <p>{GATE_TEXTS.errorText}</p>
            <p className="gate-card__detail">{state.message}</p>
            <Button autoFocus onClick={check}>
              {GATE_TEXTS.retry}
            </Button>
          </section>
        </main>
      );
    default:
      return (
        <div className="gate-center">
          <Spinner size="lg" label={GATE_TEXTS.checking} />
        </div>
      );
  }
}
