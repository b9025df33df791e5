import { useBackendStatusStore } from "../state/backendStatusStore.ts";

export const RECONNECTING_HEADING = "Getting your local data ready";
export const RECONNECTING_TEXT = "You can keep using Tarnwick while we reconnect.";
export const DISCONNECTED_HEADING = "Local data is temporarily unavailable";
export const DISCONNECTED_TEXT = "We\u2019re trying to reconnect. If this continues, restart Tarnwick.";

// Shown only while the local backend is away; the reason itself stays out of sight.
export function BackendConnectionBanner() {
  const status = useBackendStatusStore((state) => state.status);
  if (status !== "disconnected" && status !== "reconnecting") return null;
  const reconnecting = status === "reconnecting";
  return (
    <div className="backend-banner" role="status" aria-live="polite" data-testid="backend-connection-banner">
      {reconnecting ? (
        <span className="backend-banner__spinner" aria-hidden="true" />
      ) : (
        <svg className="backend-banner__warning" viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
          <path d="M12 3 2 21h20L12 3Z" fill="currentColor" />
          <path d="M12 10v5M12 17.5v.5" stroke="#111827" strokeWidth="2" strokeLinecap="round" />
        </svg>
      )}
      <div>
        <p className="backend-banner__heading">{reconnecting ? RECONNECTING_HEADING : DISCONNECTED_HEADING}</p>
        <p className="backend-banner__text">{reconnecting ? RECONNECTING_TEXT : DISCONNECTED_TEXT}</p>
      </div>
    </div>
  );
}
