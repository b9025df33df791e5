import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("mongodb-rbac", () => import("./MongoRbacView.tsx"));
