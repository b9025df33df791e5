// Folders that group saved connections.
import { BACKEND_ENDPOINTS, segments } from "../endpoints.ts";
import type { FolderReply, StatusReply } from "../replies.ts";
import type { TransportClass } from "../transport.ts";

export function withFolders<Base extends TransportClass>(base: Base) {
  return class extends base {
    getFolders(): Promise<FolderReply[]> {
      return this.get(`${BACKEND_ENDPOINTS.FOLDERS}/`, "Failed to fetch folders");
    }

    createFolder(name: string): Promise<FolderReply> {
      return this.dataOf("POST", `${BACKEND_ENDPOINTS.FOLDERS}/`, { name }, "Failed to create folder");
    }

    updateFolder(folderId: string, name: string): Promise<FolderReply> {
      return this.dataOf("PUT", `${BACKEND_ENDPOINTS.FOLDERS}${segments(folderId)}`, { name }, "Failed to update folder");
    }

    deleteFolder(folderId: string): Promise<StatusReply> {
      return this.json("DELETE", `${BACKEND_ENDPOINTS.FOLDERS}${segments(folderId)}`, undefined, "Failed to delete folder");
    }
  };
}
