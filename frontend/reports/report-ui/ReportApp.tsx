// The wrapper around every report app page: the activity channel, the
// credential refreshes from the main application, the ready signal and the theme.
import { useEffect, type ReactNode } from "react";
import { connectReportActivityBridge } from "./activityBridge.ts";
import { acceptsRefresh, readRefreshMessage } from "./credentialRefresh.ts";
import { REPORT_AUTH_UPDATED_EVENT, reportAuthConfig } from "./reportAuthConfig.ts";
import { useReportTheme } from "./theme.ts";
import { toast, Toaster } from "./toast.tsx";
import { isFramed, isTrustedActivityParent, postToParent } from "./trustedParents.ts";

export const READY_CHECK_LIMIT_MS = 5000;

function queryTheme(): string | null {
  return new URLSearchParams(location.search).get("theme");
}

// Test builds only: end-to-end flows raise notices as a page would.
if (__TARNWICK_TEST_HOOKS__) {
  Object.assign(window, { __tarnwickReportTest: { toast } });
}

export function ReportApp({ theme, children }: { theme?: "light" | "dark"; children: ReactNode }) {
  useReportTheme(theme ?? queryTheme());

  useEffect(() => connectReportActivityBridge(""), []);

  useEffect(() => {
    if (!isFramed()) return;
    const onMessage = (event: MessageEvent) => {
      if (event.source !== window.parent || !isTrustedActivityParent(event.origin)) return;
      const refresh = readRefreshMessage(event.data);
      if (!refresh) return;
      const stored = reportAuthConfig.get();
      if (!acceptsRefresh(refresh, { token: stored.authorization, orgId: stored.organizationId })) return;
      const ok = reportAuthConfig.set({
        endpoint: stored.endpoint,
        token: refresh.token,
        orgId: refresh.orgId,
        salesChannel: refresh.salesChannel,
      });
      if (ok) window.dispatchEvent(new Event(REPORT_AUTH_UPDATED_EVENT));
    };
    window.addEventListener("message", onMessage);
    postToParent({ type: "tarnwick:report-auth-request" });
    return () => window.removeEventListener("message", onMessage);
  }, []);

  useEffect(() => {
    if (!isFramed()) return;
    const started = performance.now();
    let frame = 0;
    const check = () => {
      const body = document.body;
      const shown = body !== null && getComputedStyle(body).display !== "none";
      if (shown || performance.now() - started >= READY_CHECK_LIMIT_MS) {
        frame = requestAnimationFrame(() => postToParent({ type: "tarnwick:report-ready" }));
        return;
      }
      frame = requestAnimationFrame(check);
    };
    frame = requestAnimationFrame(check);
    return () => cancelAnimationFrame(frame);
  }, []);

  return (
    <>
      {children}
      <Toaster />
    </>
  );
}
