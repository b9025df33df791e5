import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("external-url", () => import("./ReportTabFrame.tsx"));
