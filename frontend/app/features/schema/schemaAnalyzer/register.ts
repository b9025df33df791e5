import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("schema-analyzer", () => import("./SimpleSchemaAnalyzerView.tsx"));
