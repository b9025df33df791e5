import { useEffect, type ReactNode } from "react";
import { navigate } from "../../shared/routing/router.ts";
import { readPending } from "../../state/auth/pendingKeys.ts";

/** Shows the page only while its pending session value exists; else back to sign-in. */
export function RequiresPending({ keyName, children }: { keyName: string; children: (value: string) => ReactNode }) {
  const value = readPending(keyName);
  useEffect(() => {
    if (value === null) navigate("/auth", { replace: true });
  }, [value]);
  return value === null ? null : <>{children(value)}</>;
}
