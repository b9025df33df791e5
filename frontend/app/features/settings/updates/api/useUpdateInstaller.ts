// The install flow shared by the page, the workspace card and the required
// dialog: save the open tabs and drafts, then ask the native side to install.
import { useCallback, useEffect, useRef, useState } from "react";
import { installUpdate, onNativeEvent, type DesktopUpdateProgress } from "../../../../shared/native/index.ts";
import { flushPersistence } from "../../../../shared/persistence/index.ts";
import { classifyUpdateError, updateErrorText, UpdateSaveError, type UpdateErrorClass } from "./updateErrors.ts";

export type InstallPhase = "idle" | "saving" | "installing";
export type InstallError = { kind: "save"; message: string } | ({ kind: "install"; raw: string } & UpdateErrorClass);

export interface InstallSteps {
  flush: () => Promise<void>;
  install: () => Promise<unknown>;
}

const NATIVE_STEPS: InstallSteps = { flush: flushPersistence, install: installUpdate };

/** One install at a time; the outcome as an error value, never a throw. */
export async function runInstall(options: { skipSave?: boolean }, steps: InstallSteps, onPhase: (phase: InstallPhase) => void): Promise<InstallError | null> {
  try {
    if (!options.skipSave) {
      onPhase("saving");
      try {
        await steps.flush();
      } catch (cause) {
        throw new UpdateSaveError(cause);
      }
    }
    onPhase("installing");
    await steps.install();
    return null;
  } catch (error) {
    if (error instanceof UpdateSaveError) return { kind: "save", message: error.message };
    const raw = updateErrorText(error);
    return { kind: "install", raw, ...classifyUpdateError(raw, "install") };
  } finally {
    onPhase("idle");
  }
}

export function useUpdateInstaller(desktop: boolean, steps: InstallSteps = NATIVE_STEPS) {
  const [phase, setPhase] = useState<InstallPhase>("idle");
  const [progress, setProgress] = useState<DesktopUpdateProgress | null>(null);
  const [error, setError] = useState<InstallError | null>(null);
  const running = useRef(false);

  useEffect(() => {
    if (!desktop) return;
    let unlisten: (() => void) | null = null;
    let gone = false;
    onNativeEvent("desktop-update-progress", (payload) => setProgress(payload)).then(
      (stop) => (gone ? stop() : (unlisten = stop)),
      (failure) => console.error("Failed to listen for update progress:", failure),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [desktop]);

  const install = useCallback(
    async (options: { skipSave?: boolean } = {}) => {
      if (running.current) return;
      running.current = true;
      setError(null);
      setProgress(null);
      try {
        setError(await runInstall(options, steps, setPhase));
      } finally {
        running.current = false;
      }
    },
    [steps],
  );

  // An error cannot be cleared while an install runs: it belongs to the next outcome.
  const clearError = useCallback(() => {
    if (!running.current) setError(null);
  }, []);

  return { phase, progress, error, install, clearError };
}
