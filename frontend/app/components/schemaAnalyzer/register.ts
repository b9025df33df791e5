import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("schema-analyzer", () => import("./SimpleSchemaAnalyzerView.tsx"));
