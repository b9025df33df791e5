import { registerTabView } from "../../../state/tabViews.ts";

registerTabView("sql-to-mongo", () => import("./SqlToMongoEditor.tsx"));
