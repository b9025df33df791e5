import type { ReactNode } from "react";
// Registered before persistence starts, so their records load with it.
import "../features/explorer/stores/expandedDatabasesStore.ts";
import "../state/rawQueryStore.ts";
import "../state/taskProgressStore.ts";
import "../features/workspace/workspaceWiring.ts";
import { BackendConnectionBanner } from "./BackendConnectionBanner.tsx";
import { BackendStatusInit } from "./BackendStatusInit.tsx";
import { Toaster } from "../shared/toast/Toaster.tsx";
import { DebugLogLauncher } from "../shared/diagnostics/debugLog/DebugLogLauncher.tsx";
import { AppLockGate } from "./AppLockGate.tsx";
import { BackspaceGuard } from "./BackspaceGuard.tsx";
import { NativeEventBridge } from "./NativeEventBridge.tsx";
import { PersistenceBoot } from "./PersistenceBoot.tsx";
import { SessionStartReset } from "./SessionStartReset.tsx";
import { StartupGate } from "./StartupGate.tsx";
import { ThemeProvider } from "../shared/theme/ThemeProvider.tsx";
import { ThemeSync } from "./ThemeSync.tsx";

/** Wraps every page of the main application. */
export function RootLayout({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider>
      <ThemeSync />
      <BackspaceGuard />
      <PersistenceBoot />
      <BackendStatusInit />
      <AppLockGate>
        <StartupGate>
          <SessionStartReset />
          <div className="page-column">{children}</div>
          <Toaster />
          <NativeEventBridge />
          <DebugLogLauncher />
          <BackendConnectionBanner />
        </StartupGate>
      </AppLockGate>
    </ThemeProvider>
  );
}
