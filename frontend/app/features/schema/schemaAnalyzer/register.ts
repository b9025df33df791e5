import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("schema-analyzer", () => import("./SimpleSchemaAnalyzerView.tsx"));
