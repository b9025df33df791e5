import { registerTabView } from "../workspace/TabContent.tsx";

registerTabView("sql-to-mongo", () => import("./SqlToMongoEditor.tsx"));
