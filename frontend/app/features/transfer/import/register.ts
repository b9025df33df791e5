import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("import", () => import("./ImportView.tsx"));
