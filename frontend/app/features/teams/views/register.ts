import { registerTabView } from "../../../state/tabViews.ts";

// Each team view loads with its own chunk, only when its tab is first shown.
registerTabView("roles", () => import("./RoleView.tsx"));
registerTabView("shared-connection", () => import("./SharedConnectionTab.tsx"));
registerTabView("shared-connection-all", () => import("./SharedConnectionsList.tsx"));
