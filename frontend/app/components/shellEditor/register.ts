import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("shell", () => import("./IntelliShellEditor.tsx"));
registerTabView("realtime-shell", () => import("./IntelliShellEditor.tsx"));
