import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("mongodb-rbac", () => import("./MongoRbacView.tsx"));
