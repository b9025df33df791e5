import type { ReactNode } from "react";
import { useUserSettingsStore } from "../../../../state/userSettingsStore.ts";
import { LoadError } from "../kit/LoadError.tsx";
import { SkeletonRows } from "../kit/SkeletonRows.tsx";

/** The preference pages wait for the first envelope, or show why it did not come. */
export function PreferencesGate({ children }: { children: ReactNode }) {
  const envelope = useUserSettingsStore((s) => s.envelope);
  const loadError = useUserSettingsStore((s) => s.loadError);
  if (envelope) return <>{children}</>;
  if (loadError)
    return (
      <LoadError
        title="Couldn't load your preferences"
        message={loadError.message || "Check your connection and try again."}
        onRetry={() => void useUserSettingsStore.getState().load()}
      />
    );
  return <SkeletonRows label="Loading preferences" />;
}
