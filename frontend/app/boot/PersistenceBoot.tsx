import { useEffect } from "react";
import { legacyIdentity } from "../state/auth/persistenceIdentity.ts";
import { flushPersistence, onPersistenceError, startPersistence } from "../shared/persistence/index.ts";
import { persistenceErrorToaster } from "./persistenceErrorToasts.ts";

/** Starts persistence, reports its failures and writes pending changes when the page goes away. */
export function PersistenceBoot() {
  useEffect(() => {
    const stopErrors = onPersistenceError(persistenceErrorToaster());
    void startPersistence({ legacyIdentity }).catch(() => undefined);
    const flush = () => void flushPersistence().catch(() => undefined);
    const onVisibility = () => {
      if (document.visibilityState === "hidden") flush();
    };
    window.addEventListener("pagehide", flush);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      stopErrors();
      window.removeEventListener("pagehide", flush);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, []);
  return null;
}
