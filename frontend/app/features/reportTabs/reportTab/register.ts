import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("external-url", () => import("./ReportTabFrame.tsx"));
