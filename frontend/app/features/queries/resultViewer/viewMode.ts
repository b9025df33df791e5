export type ViewMode = "tree" | "json" | "table";
