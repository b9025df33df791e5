import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("import", () => import("./ImportView.tsx"));
