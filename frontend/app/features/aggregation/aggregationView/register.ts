import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("aggregation", () => import("./AggregationView.tsx"));
