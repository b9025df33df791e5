import { registerTabView } from "../../workspace/layout/TabContent.tsx";

registerTabView("sql-to-mongo", () => import("./SqlToMongoEditor.tsx"));
