import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("shell", () => import("./IntelliShellEditor.tsx"));
registerTabView("realtime-shell", () => import("./IntelliShellEditor.tsx"));
