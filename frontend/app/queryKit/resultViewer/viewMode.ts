// How a result is shown, and each tab's choice for the page's lifetime, shared by the data views.
export type ViewMode = "tree" | "json" | "table";

const viewModes = new Map<string, ViewMode>();
export function viewModeOf(tabId: string, fallback: ViewMode): ViewMode {
  return viewModes.get(tabId) ?? fallback;
}
export function rememberViewMode(tabId: string, mode: ViewMode): void {
  viewModes.set(tabId, mode);
}
