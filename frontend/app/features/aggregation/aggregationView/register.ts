import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("aggregation", () => import("./AggregationView.tsx"));
