import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("indexes", () => import("./IndexView.tsx"));
