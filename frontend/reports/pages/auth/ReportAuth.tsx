// "/reports/auth": takes the session handed over in the address, then moves on.
import { useEffect, useState } from "react";
import { ReportFrame } from "../../report-ui/ReportFrame";
import { reportAuthConfig } from "../../report-ui/reportAuthConfig.ts";
import { safeRedirectPath } from "../../report-ui/safeRedirect.ts";
import { applyThemeToDocument } from "../../report-ui/theme.ts";
import { postToParent } from "../../report-ui/trustedParents.ts";

export const REPORT_AUTH_TEXTS = {
  missingToken: "Authentication token is missing",
  missingOrg: "Organization ID is missing",
  missingChannel: "Sales channel is missing or invalid",
  saveFailed: "Failed to save authentication configuration",
  failed: "We couldn’t open Reports right now. Please reopen the tab.",
  returning: "Returning to reports…",
} as const;

export const RETURN_AFTER_MS = 3000;

/** Stores the handed-over session; answers where to go next. */
export function takeHandOver(search: string): string {
  const query = new URLSearchParams(search);
  const token = query.get("token");
  const orgId = query.get("orgId");
  const sc = query.get("sc");
  const theme = query.get("theme");
  if (theme === "light" || theme === "dark") applyThemeToDocument(theme);
  if (!token) throw new Error(REPORT_AUTH_TEXTS.missingToken);
  if (!orgId) throw new Error(REPORT_AUTH_TEXTS.missingOrg);
  if (sc !== "desktop" && sc !== "web") throw new Error(REPORT_AUTH_TEXTS.missingChannel);
  const endpoint = reportAuthConfig.getEndpoint();
  reportAuthConfig.clear();
  if (!reportAuthConfig.set({ endpoint, token, orgId, salesChannel: sc })) throw new Error(REPORT_AUTH_TEXTS.saveFailed);
  postToParent({ type: "tarnwick:report-auth-request" });
  const redirect = query.get("redirect");
  let target = "/";
  if (redirect) {
    try {
      target = decodeURIComponent(redirect);
    } catch {
      target = "/";
    }
  }
  return safeRedirectPath(target);
}

export function ReportAuth() {
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    document.title = "Reports";
    void fetch("/", { method: "GET" }).catch(() => undefined);
    try {
      location.replace(takeHandOver(location.search));
    } catch (error) {
      console.error("Authentication error:", error);
      // The hand-over is read from the address once, when the page opens.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setFailed(true);
      const timer = setTimeout(() => location.replace("/"), RETURN_AFTER_MS);
      return () => clearTimeout(timer);
    }
  }, []);
  return (
    <ReportFrame heading="Reports">
      {failed ? (
        <div role="alert">
          <p>{REPORT_AUTH_TEXTS.failed}</p>
          <p>{REPORT_AUTH_TEXTS.returning}</p>
        </div>
      ) : (
        <div className="report-list-skeleton" aria-busy="true" data-testid="report-list-skeleton" />
      )}
    </ReportFrame>
  );
}
