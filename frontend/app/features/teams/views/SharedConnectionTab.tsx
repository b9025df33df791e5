import type { TabViewProps } from "../../../state/tabViews.ts";
import { SharedAllConnectionView } from "./SharedConnectionsDashboard.tsx";
import { SharedConnectionView } from "./SharedConnectionView.tsx";

/** "shared-connection": one connection's shares, or the organisation dashboard without one. */
export default function SharedConnectionTab({ tab }: TabViewProps) {
  return tab.connectionId ? <SharedConnectionView connectionId={tab.connectionId} /> : <SharedAllConnectionView />;
}
