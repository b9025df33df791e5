import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("shell", () => import("./IntelliShellEditor.tsx"));
registerTabView("realtime-shell", () => import("./IntelliShellEditor.tsx"));
