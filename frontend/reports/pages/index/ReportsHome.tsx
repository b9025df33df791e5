import { ReportFrame } from "../../report-ui/ReportFrame";
import { useReportAuthConfig } from "../../report-ui/useReportAuthConfig.ts";
import { isFramed, postToParent } from "../../report-ui/trustedParents.ts";

export const REPORTS_HOME_TEXTS = {
  notReady: "Reports isn’t ready yet",
  tryAgainHint: "We couldn’t open Reports right now. Please try again.",
  tryAgain: "Try again",
  openFromApp: "Open Reports from Tarnwick to continue.",
} as const;

export function ReportsHome() {
  const config = useReportAuthConfig();
  const sc = new URLSearchParams(location.search).get("sc") ?? config.salesChannel;
  let body;
  if (!config.hydrated) {
    body = <div className="report-list-skeleton" aria-busy="true" data-testid="report-list-skeleton" />;
  } else if (!config.isConfigured) {
    body = (
      <div role="status">
        <h2>{REPORTS_HOME_TEXTS.notReady}</h2>
        {isFramed() ? (
          <>
            <p>{REPORTS_HOME_TEXTS.tryAgainHint}</p>
            <button type="button" onClick={() => postToParent({ type: "tarnwick:report-auth-request" })}>
              {REPORTS_HOME_TEXTS.tryAgain}
            </button>
          </>
        ) : (
          <p>{REPORTS_HOME_TEXTS.openFromApp}</p>
        )}
      </div>
    );
  } else {
    body = <p data-testid="reports-home">Your reports will appear here.</p>;
  }
  return (
    <ReportFrame heading="Tarnwick Reports">
      {body}
      {sc === "desktop" || sc === "web" ? (
        <span data-testid="runtime-badge" data-runtime={sc} title={`Report Builder runtime channel: ${sc}`}>
          {sc === "desktop" ? "Desktop" : "Web"}
        </span>
      ) : null}
    </ReportFrame>
  );
}
