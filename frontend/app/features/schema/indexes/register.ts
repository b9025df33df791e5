import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("indexes", () => import("./IndexView.tsx"));
