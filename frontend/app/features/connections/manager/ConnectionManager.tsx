// The saved connections in their folders: open, add, edit, delete, move, and
// manage the folders. Adding and editing happen in the connection dialog.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorMessageOf } from "../../../shared/localBackend/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useConnectionStore, type ConnectionSummary } from "../../../state/connectionStore.ts";
import { UNCATEGORIZED_FOLDER_ID, UNCATEGORIZED_GROUP, useFolderStore } from "../../../state/folderStore.ts";
import { ConnectionDialog } from "../dialog/ConnectionDialog.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { connectFromManager } from "./connectActions.ts";
import { ConnectionCard } from "./ConnectionCard.tsx";
import { groupConnections, readDraggedConnection } from "../../../state/connectionGroups.ts";
import * as T from "./connectionManagerTexts.ts";
import { CreateFolderDialog } from "./CreateFolderDialog.tsx";
import { DeleteConnectionDialog } from "./DeleteConnectionDialog.tsx";
import { FolderGroup } from "./FolderGroup.tsx";

/** A work tab the manager asks the workspace to open (the shared-connection view). */
export interface ManagerTab {
  type: "shared-connection";
  title: string;
  connectionId: string;
  database: string;
  collection: string;
  skipConnection: boolean;
}

export interface ConnectionManagerProps {
  isOpen: boolean;
  onClose: () => void;
  /** Opens a work tab; the workspace passes its tab store's `addTab`. */
  onAddTab?: ((tab: ManagerTab) => void) | undefined;
}

type LoadState = "loading" | "error" | "list";

export function ConnectionManager({ isOpen, onClose, onAddTab }: ConnectionManagerProps) {
  // each opening starts afresh: no highlighted card, no connect or folder deletion running
  return isOpen ? <ManagerBody onClose={onClose} onAddTab={onAddTab} /> : null;
}

function ManagerBody({ onClose, onAddTab }: Omit<ConnectionManagerProps, "isOpen">) {
  const connections = useConnectionStore((state) => state.availableConnections);
  const openConnections = useConnectionStore((state) => state.selectedConnections);
  const folders = useFolderStore((state) => state.folders);
  const selectedFolderId = useFolderStore((state) => state.selectedFolderId);
  const expanded = useFolderStore((state) => state.expandedFolderIds);

  const [loadState, setLoadState] = useState<LoadState>("loading");
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const [connecting, setConnecting] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deletingFolder, setDeletingFolder] = useState<string | null>(null);
  const [dialog, setDialog] = useState<{ connectionId?: string } | null>(null);
  const [deleteTarget, setDeleteTarget] = useState<string | null>(null);
  const [deletingConnection, setDeletingConnection] = useState(false);
  const [creatingFolder, setCreatingFolder] = useState(false);
  // Each opening numbers its load; a late answer of an earlier one is dropped.
  const opening = useRef(0);
  const connectingRef = useRef(false);

  const fetchBoth = useCallback(() => {
    const run = ++opening.current;
    Promise.all([useConnectionStore.getState().fetchAvailableConnections(), useFolderStore.getState().fetchFolders()]).then(
      ([connectionsLoaded, foldersLoaded]) => {
        if (run === opening.current) setLoadState(connectionsLoaded && foldersLoaded ? "list" : "error");
      },
      () => {
        if (run === opening.current) setLoadState("error");
      },
    );
  }, []);

  useEffect(() => fetchBoth(), [fetchBoth]);

  const retry = () => {
    setLoadState("loading");
    fetchBoth();
  };

  const listRef = useCallback((element: HTMLDivElement | null) => {
    if (!element) return;
    element.addEventListener(T.CONNECTION_SELECT_EVENT, (event) => {
      const id = (event as CustomEvent<{ connectionId?: string }>).detail?.connectionId;
      if (id) setHighlighted(id);
    });
  }, []);

  const closeManager = () => {
    opening.current += 1;
    setHighlighted(null);
    setConnecting(null);
    setDeletingFolder(null);
    setRenaming(null);
    onClose();
  };

  const connect = async (connection: ConnectionSummary | undefined) => {
    if (!connection || connectingRef.current) return;
    connectingRef.current = true;
    setConnecting(connection.id);
    try {
      await connectFromManager(connection, closeManager);
    } finally {
      connectingRef.current = false;
      setConnecting(null);
    }
  };

  const moveTo = async (data: string, folderId: string | null) => {
    const dragged = readDraggedConnection(data);
    if (!dragged || dragged.sourceFolderId === folderId) return;
    try {
      await useConnectionStore.getState().updateConnectionFolder(dragged.connectionId, folderId);
      toast({ title: T.SUCCESS, description: T.CONNECTION_MOVED });
    } catch {
      toast({ title: T.ERROR, description: T.MOVE_FAILED, variant: "destructive" });
    }
  };

  const confirmDelete = async () => {
    if (!deleteTarget) return;
    setDeletingConnection(true);
    try {
      await useConnectionStore.getState().deleteConnection(deleteTarget);
      toast({ title: T.CONNECTION_DELETED, description: T.CONNECTION_REMOVED });
      void useConnectionStore.getState().fetchAvailableConnections();
    } catch (error) {
      toast({ title: T.DELETE_FAILED, description: errorMessageOf(error), variant: "destructive" });
    } finally {
      setDeletingConnection(false);
      setDeleteTarget(null);
    }
  };

  const renameFolder = async (id: string, name: string) => {
    setRenaming(null);
    try {
      await useFolderStore.getState().updateFolder(id, name);
      toast({ title: T.SUCCESS, description: T.FOLDER_RENAMED });
    } catch {
      toast({ title: T.ERROR, description: T.FOLDER_RENAME_FAILED, variant: "destructive" });
    }
  };

  const deleteFolder = async (id: string) => {
    setDeletingFolder(id);
    try {
      await useFolderStore.getState().deleteFolder(id);
      toast({ title: T.SUCCESS, description: T.FOLDER_DELETED });
    } catch {
      toast({ title: T.ERROR, description: T.FOLDER_DELETE_FAILED, variant: "destructive" });
    } finally {
      setDeletingFolder(null);
    }
  };

  const groups = groupConnections(connections, folders);
  const isOpenConnection = (id: string) => openConnections.some((entry) => entry.id === id);
  const folderStore = useFolderStore.getState();

  const card = (connection: ConnectionSummary) => (
    <ConnectionCard
      key={connection.id}
      connection={connection}
      highlighted={highlighted === connection.id}
      connecting={connecting === connection.id}
      isOpen={isOpenConnection(connection.id)}
      onConnect={() => void connect(connection)}
      onShare={() => {
        onAddTab?.({
          type: "shared-connection",
          title: `${T.SHARED_TAB_PREFIX}${connection.name}`,
          connectionId: connection.id,
          database: "",
          collection: "",
          skipConnection: true,
        });
        closeManager();
      }}
      onEdit={() => setDialog({ connectionId: connection.id })}
      onDelete={() => setDeleteTarget(connection.id)}
    />
  );

  const group = (key: string, name: string, members: ConnectionSummary[], folderId: string | null) => {
    const selectKey = folderId ?? UNCATEGORIZED_FOLDER_ID;
    const expandKey = folderId ?? UNCATEGORIZED_GROUP;
    return (
      <FolderGroup
        key={key}
        name={name}
        count={members.length}
        expanded={expanded.has(expandKey)}
        selected={selectedFolderId === selectKey}
        onSelect={() => {
          folderStore.selectFolder(selectKey);
          if (members.length > 0) folderStore.toggleFolderExpanded(expandKey);
        }}
        onToggle={() => folderStore.toggleFolderExpanded(expandKey)}
        onDropConnection={(data) => void moveTo(data, folderId)}
        {...(folderId
          ? {
              folder: {
                renaming: renaming === folderId,
                deleting: deletingFolder === folderId,
                menuDisabled: deletingFolder !== null && deletingFolder !== folderId,
                onStartRename: () => setRenaming(folderId),
                onRename: (next: string) => void renameFolder(folderId, next),
                onCancelRename: () => setRenaming(null),
                onDelete: () => void deleteFolder(folderId),
              },
            }
          : {})}
      >
        {members.map(card)}
      </FolderGroup>
    );
  };

  return (
    <>
      <Dialog open onOpenChange={(open) => !open && closeManager()}>
        <DialogContent className="tw-connection-manager" aria-describedby={undefined}>
          <DialogHeader>
            <DialogTitle>{T.CONNECTION_MANAGER}</DialogTitle>
          </DialogHeader>
          <div className="tw-connection-manager__toolbar">
            <Button type="button" onClick={() => setDialog({})}>
              {T.ADD_CONNECTION}
            </Button>
            <Button type="button" variant="outline" onClick={() => setCreatingFolder(true)}>
              {T.ADD_FOLDER}
            </Button>
          </div>
          <div className="tw-connection-manager__list" ref={listRef}>
            {loadState === "loading" ? (
              <Spinner size="lg" />
            ) : loadState === "error" ? (
              <div role="alert" className="tw-connection-manager__error">
                <h4>{T.LOAD_FAILED_HEADING}</h4>
                <p>{T.LOAD_FAILED_TEXT}</p>
                <Button type="button" variant="outline" onClick={retry}>
                  {T.RETRY}
                </Button>
              </div>
            ) : (
              <>
                {group("__uncategorized__", T.UNCATEGORIZED, groups.uncategorized, null)}
                {folders.map((folder) => group(folder.id, folder.name, groups.byFolder.get(folder.id) ?? [], folder.id))}
              </>
            )}
          </div>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={closeManager}>
              {T.CLOSE}
            </Button>
            <Button
              type="button"
              disabled={loadState !== "list" || !highlighted || connecting !== null}
              onClick={() => void connect(connections.find((entry) => entry.id === highlighted))}
            >
              {connecting ? (
                <>
                  <Spinner size="xs" variant="white" /> {T.CONNECTING}
                </>
              ) : (
                T.CONNECT
              )}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <ConnectionDialog
        isOpen={dialog !== null}
        connectionId={dialog?.connectionId}
        onClose={() => {
          setDialog(null);
          void useConnectionStore.getState().fetchAvailableConnections();
        }}
      />
      <DeleteConnectionDialog
        isOpen={deleteTarget !== null}
        isLoading={deletingConnection}
        onClose={() => setDeleteTarget(null)}
        onConfirm={() => void confirmDelete()}
      />
      <CreateFolderDialog open={creatingFolder} onClose={() => setCreatingFolder(false)} />
    </>
  );
}
