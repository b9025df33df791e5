// The route directories of the main application. Each is one HTML entry of
// the export (served for "/<route>"), all loading the same bundle.
export const ROUTE_DIRECTORIES = ["dashboard", "home", "auth"] as const;
