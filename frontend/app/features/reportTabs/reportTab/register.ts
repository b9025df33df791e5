import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("external-url", () => import("./ReportTabFrame.tsx"));
