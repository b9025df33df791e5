import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("mongodb-rbac", () => import("./MongoRbacView.tsx"));
