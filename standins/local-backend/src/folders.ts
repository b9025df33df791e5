// Connection folders, kept per user and organisation beside the connections.
import { randomUUID } from "node:crypto";
import { badRequest, notFound } from "./errors.js";
import type { Scope } from "./identity.js";
import type { ScopedStore } from "./store.js";

export const FOLDERS_KEY = "folders";
export const FOLDER_NOT_FOUND = "Folder not found";

export interface Folder {
  id: string;
  name: string;
  created_at: string;
}

function folderName(body: unknown): string {
  const name = body && typeof body === "object" ? (body as { name?: unknown }).name : undefined;
  if (typeof name !== "string" || name.trim() === "") throw badRequest("Folder name cannot be empty");
  return name;
}

export class FolderService {
  constructor(private readonly store: ScopedStore) {}

  list(scope: Scope): Promise<Folder[]> {
    return this.store.read<Folder[]>(scope, FOLDERS_KEY, []);
  }

  async create(scope: Scope, body: unknown): Promise<Folder> {
    const folder: Folder = { id: `folder_${randomUUID()}`, name: folderName(body), created_at: new Date().toISOString() };
    await this.store.update<Folder[]>(scope, FOLDERS_KEY, [], (list) => [...list, folder]);
    return folder;
  }

  async rename(scope: Scope, id: string, body: unknown): Promise<Folder> {
    const name = folderName(body);
    let renamed: Folder | undefined;
    await this.store.update<Folder[]>(scope, FOLDERS_KEY, [], (list) =>
      list.map((folder) => (folder.id === id ? (renamed = { ...folder, name }) : folder)),
    );
    if (!renamed) throw notFound(FOLDER_NOT_FOUND);
    return renamed;
  }

  async delete(scope: Scope, id: string): Promise<void> {
    let found = false;
    await this.store.update<Folder[]>(scope, FOLDERS_KEY, [], (list) =>
      list.filter((folder) => {
        if (folder.id !== id) return true;
        found = true;
        return false;
      }),
    );
    if (!found) throw notFound(FOLDER_NOT_FOUND);
  }
}
