import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App.tsx";
import { START_ROUTE } from "./routes.tsx";
import { captureGlobalErrors } from "./shared/diagnostics/frontendLogger.ts";
import "./shared/diagnostics/queryProfiler.ts";
import { currentPath, navigate } from "./shared/routing/router.ts";
import "./shared/ui/fonts.css";
import "./styles/global.css";

if (__TARNWICK_TEST_HOOKS__) {
  void import("./boot/windowHooks.ts").then((hooks) => hooks.installTestHooks());
}

captureGlobalErrors();

// The export holds files, not redirects: "/" becomes "/dashboard" in place.
if (currentPath() === "/") navigate(START_ROUTE, { replace: true });

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
