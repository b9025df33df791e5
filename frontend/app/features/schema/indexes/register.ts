import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("indexes", () => import("./IndexView.tsx"));
