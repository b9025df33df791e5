import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("import", () => import("./ImportView.tsx"));
