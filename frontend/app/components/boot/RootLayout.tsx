import type { ReactNode } from "react";
import { Toaster } from "../Toaster.tsx";
import { DebugLogLauncher } from "../diagnostics/DebugLogLauncher.tsx";
import { AppLockGate } from "./AppLockGate.tsx";
import { BackspaceGuard } from "./BackspaceGuard.tsx";
import { NativeEventBridge } from "./NativeEventBridge.tsx";
import { StartupGate } from "./StartupGate.tsx";
import { ThemeProvider } from "./ThemeProvider.tsx";
import { ThemeSync } from "./ThemeSync.tsx";

/** Wraps every page of the main application. */
export function RootLayout({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider>
      <ThemeSync />
      <BackspaceGuard />
      <AppLockGate>
        <StartupGate>
          <div className="page-column">{children}</div>
          <Toaster />
          <NativeEventBridge />
          <DebugLogLauncher />
        </StartupGate>
      </AppLockGate>
    </ThemeProvider>
  );
}
