import { Button } from "../../shared/ui/Button.tsx";
import { Spinner } from "../../shared/ui/Spinner.tsx";

export const EXECUTING_QUERY = "Executing query...";
export const LOADING_DOCUMENT = "Loading document...";
export const CANCEL_OPERATION = "Cancel operation";

export interface LoadingOverlayProps {
  isLoading: boolean;
  message?: string;
  onCancel?: () => void;
  showCancel?: boolean;
  blur?: boolean;
  opacity?: number;
}

// Unblurred unless asked: a blurred backdrop is painted again under the spinning spinner and once more as
// the overlay goes, and in a window drawn without a GPU that held a query's results back from the screen
// by over 100 ms, half of the time from Execute to rows painted.
export function LoadingOverlay({ isLoading, message = EXECUTING_QUERY, onCancel, showCancel = true, blur = false, opacity = 0.7 }: LoadingOverlayProps) {
  if (!isLoading) return null;
  return (
    <div
      className="tw-loading-overlay"
      role="status"
      style={{ backdropFilter: blur ? "blur(2px)" : undefined, background: `rgba(var(--tw-overlay-rgb, 255,255,255), ${opacity})` }}
    >
      <Spinner label={message} />
      <span>{message}</span>
      {showCancel && onCancel ? (
        <Button variant="outline" size="sm" onClick={onCancel}>
          {CANCEL_OPERATION}
        </Button>
      ) : null}
    </div>
  );
}

export function DocumentLoadingOverlay({ isLoading, message = LOADING_DOCUMENT }: { isLoading: boolean; message?: string }) {
  return <LoadingOverlay isLoading={isLoading} message={message} showCancel={false} />;
}
