import type { ConnectionStatus } from "../../../state/connectionStore.ts";
import { cn } from "../../../shared/ui/cn.ts";

/** Green when connected, grey while pending, red otherwise. */
export function ConnectionStatusIndicator({ status }: { status: ConnectionStatus | undefined }) {
  const tone = status === "connected" ? "green" : status === "pending" ? "grey" : "red";
  return <span className={cn("tw-status-dot", `tw-status-dot--${tone}`)} data-status={status ?? "unknown"} aria-label={status ?? "unknown"} />;
}
