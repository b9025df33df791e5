import type { RbacErrorKind } from "../api/classify.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { RBAC_TEXTS } from "./rbacTexts.ts";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

/** A list that could not be loaded: why, and a way to try again. */
export function ErrorPanel({ kind, message, onRetry }: { kind: RbacErrorKind | null; message: string; onRetry: () => void }) {
  const denied = kind === "permission_denied";
  return (
    <Alert variant="destructive" className="tw-rbac__error">
      <strong>{denied ? RBAC_TEXTS.permissionTitle : RBAC_TEXTS.failureTitle}</strong>
      {denied ? <p>{RBAC_TEXTS.permissionLine}</p> : null}
      <p>{message}</p>
      <Button variant="outline" onClick={onRetry}>
        {RBAC_TEXTS.tryAgain}
      </Button>
    </Alert>
  );
}

/** A failure inside a dialog, with a way to put it away. */
export function ErrorBanner({ message, dismissLabel, onDismiss }: { message: string; dismissLabel: string; onDismiss: () => void }) {
  return (
    <Alert variant="destructive" className="tw-rbac__banner">
      <span>{message}</span>
      <Button variant="ghost" size="sm" aria-label={dismissLabel} onClick={onDismiss}>
        <CloseIcon />
      </Button>
    </Alert>
  );
}
