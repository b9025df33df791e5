import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("aggregation", () => import("./AggregationView.tsx"));
