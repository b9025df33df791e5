// The Connection Manager's folders, as the local backend keeps them, and
// which of them the manager has selected and expanded.
import { mongoServiceClient } from "../shared/localBackend/index.ts";
import { createMemoryStore } from "../shared/persistence/index.ts";

export const UNCATEGORIZED_FOLDER_ID = "__uncategorized__";
/** The expansion key of the Uncategorized group. */
export const UNCATEGORIZED_GROUP = "uncategorized";

export const FAILED_TO_FETCH_FOLDERS = "Failed to fetch folders";
export const FAILED_TO_CREATE_FOLDER = "Failed to create folder";
export const FAILED_TO_UPDATE_FOLDER = "Failed to update folder";
export const FAILED_TO_DELETE_FOLDER = "Failed to delete folder";

export interface Folder {
  id: string;
  name: string;
  [key: string]: unknown;
}

export interface FolderState {
  folders: Folder[];
  selectedFolderId: string | null;
  isLoading: boolean;
  error: string | null;
  expandedFolderIds: Set<string>;
  fetchFolders: () => Promise<boolean>;
  createFolder: (name: string) => Promise<void>;
  updateFolder: (id: string, name: string) => Promise<void>;
  deleteFolder: (id: string) => Promise<void>;
  selectFolder: (id: string) => void;
  toggleFolderExpanded: (id: string) => void;
}

/** The folder a new connection goes to: the selected one, or none. */
export function folderForNewConnection(selectedFolderId: string | null): string {
  return selectedFolderId && selectedFolderId !== UNCATEGORIZED_FOLDER_ID ? selectedFolderId : "";
}

function initialState() {
  return {
    folders: [] as Folder[],
    selectedFolderId: UNCATEGORIZED_FOLDER_ID as string | null,
    isLoading: false,
    error: null as string | null,
    expandedFolderIds: new Set<string>(),
  };
}

export const useFolderStore = createMemoryStore<FolderState>(
  (set, get) => {
    const change = async (work: () => Promise<unknown>, failure: string) => {
      set({ isLoading: true, error: null });
      try {
        await work();
      } catch (error) {
        set({ error: failure, isLoading: false });
        throw error;
      }
      set({ isLoading: false });
      await get().fetchFolders();
    };

    return {
      ...initialState(),

      fetchFolders: async () => {
        set({ isLoading: true, error: null });
        try {
          const folders = await mongoServiceClient.getFolders();
          set({ folders: Array.isArray(folders) ? folders : [], isLoading: false });
          return true;
        } catch {
          set({ error: FAILED_TO_FETCH_FOLDERS, isLoading: false });
          return false;
        }
      },

      createFolder: (name) => change(() => mongoServiceClient.createFolder(name), FAILED_TO_CREATE_FOLDER),
      updateFolder: (id, name) => change(() => mongoServiceClient.updateFolder(id, name), FAILED_TO_UPDATE_FOLDER),
      deleteFolder: (id) => change(() => mongoServiceClient.deleteFolder(id), FAILED_TO_DELETE_FOLDER),

      selectFolder: (id) => set({ selectedFolderId: get().selectedFolderId === id ? null : id }),

      toggleFolderExpanded: (id) => {
        const next = new Set(get().expandedFolderIds);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        set({ expandedFolderIds: next });
      },
    };
  },
  { key: "folder-store", scope: "user-org", onReset: () => useFolderStore.setState(initialState()) },
);
