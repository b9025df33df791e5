import type { TabViewProps } from "../../../state/tabViews.ts";

/** The view of a tab type whose tool is not part of this build: empty, and the tab can be closed. */
export default function EmptyTabView({ tab }: TabViewProps) {
  return <div className="tw-empty-tab-view" data-testid="empty-tab-view" data-tab-type={tab.type} />;
}
