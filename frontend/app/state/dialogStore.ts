// Dialogs that any tab's toolbar opens and the dashboard frame shows.
import { createMemoryStore } from "../shared/persistence/index.ts";

export interface DialogState {
  isExportScopeDialogOpen: boolean;
  openExportScopeDialog: () => void;
  closeExportScopeDialog: () => void;
}

export const useDialogStore = createMemoryStore<DialogState>(
  (set) => ({
    isExportScopeDialogOpen: false,
    openExportScopeDialog: () => set({ isExportScopeDialogOpen: true }),
    closeExportScopeDialog: () => set({ isExportScopeDialogOpen: false }),
  }),
  { key: "dialog-store", scope: "user-org" },
);
