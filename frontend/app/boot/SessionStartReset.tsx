import { useEffect } from "react";
import { isDesktopApp } from "../shared/native/index.ts";
import { useConnectionStore } from "../state/connectionStore.ts";
import { onPersistenceIdentityChange, whenHydrated } from "../shared/persistence/index.ts";
import { useTabsStore } from "../state/tabsStore.ts";

/**
 * Every desktop session starts with no work tabs and no open server connections. The stores
 * are loaded first, so what closes is what was really open; a workspace bound later in this
 * page (after sign-in) is reset the same way once.
 */
export async function resetSession(): Promise<void> {
  await Promise.all([whenHydrated(useTabsStore), whenHydrated(useConnectionStore)]);
  useTabsStore.getState().clearAllTabs();
  const open = useConnectionStore.getState().selectedConnections.map((c) => c.id);
  await Promise.allSettled(open.map((id) => useConnectionStore.getState().closeConnection(id)));
}

export function SessionStartReset() {
  useEffect(() => {
    if (!isDesktopApp()) return;
    const seen = new Set<string>();
    const once = (key: string) => {
      if (seen.has(key)) return;
      seen.add(key);
      void resetSession().catch(() => undefined);
    };
    once("");
    return onPersistenceIdentityChange((who) => {
      if (who) once(`${who.userId}/${who.orgId ?? ""}`);
    });
  }, []);
  return null;
}
