import type { ReactNode } from "react";
// Registered before persistence starts, so their records load with it.
import "../../stores/databasesStore.ts";
import "../../stores/rawQueryStore.ts";
import "../../stores/taskProgressStore.ts";
import "../../stores/workspaceWiring.ts";
import { BackendConnectionBanner } from "../BackendConnectionBanner.tsx";
import { BackendStatusInit } from "../BackendStatusInit.tsx";
import { Toaster } from "../Toaster.tsx";
import { DebugLogLauncher } from "../diagnostics/DebugLogLauncher.tsx";
import { AppLockGate } from "./AppLockGate.tsx";
import { BackspaceGuard } from "./BackspaceGuard.tsx";
import { NativeEventBridge } from "./NativeEventBridge.tsx";
import { PersistenceBoot } from "./PersistenceBoot.tsx";
import { SessionStartReset } from "./SessionStartReset.tsx";
import { StartupGate } from "./StartupGate.tsx";
import { ThemeProvider } from "./ThemeProvider.tsx";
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
