import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { setExplorerRefresher } from "../../../state/taskTracking.ts";
import { useClipboardStore } from "../stores/clipboardStore.ts";
import { collectionKey, useConnectionStore, type CollectionEntry } from "../../../state/connectionStore.ts";
import { useCollectionStore } from "../../../state/collectionStore.ts";
import { databaseKey, useDatabasesStore } from "../stores/expandedDatabasesStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { ConfirmDialog } from "../../../shared/ui/ConfirmDialog.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { Tooltip } from "../../../shared/ui/Tooltip.tsx";
import { cn } from "../../../shared/ui/cn.ts";
import { CopyCollectionsDialog } from "../dialogs/CopyCollectionsDialog.tsx";
import { CreateCollectionDialog } from "../dialogs/CreateCollectionDialog.tsx";
import { DatabaseNameDialog } from "../dialogs/DatabaseNameDialog.tsx";
import { ExplorerConfirmDialog } from "../dialogs/ExplorerConfirmDialog.tsx";
import { RenameCollectionDialog } from "../dialogs/RenameCollectionDialog.tsx";
import type { Confirmation } from "../dialogs/confirmations.ts";
import { toolById, workspaceTools, type ToolId } from "../../../state/workspaceTools.ts";
import { ConnectionStatusIndicator } from "./ConnectionStatusIndicator.tsx";
import { ExplorerContextMenu, type ExplorerMenuState, type MenuEntry } from "./ExplorerContextMenu.tsx";
import { ExplorerTreeItem } from "./ExplorerTreeItem.tsx";
import { VirtualizedCollectionRow } from "./VirtualizedCollectionRow.tsx";
import { VirtualizedCollections } from "./VirtualizedCollections.tsx";
import * as actions from "./explorerActions.ts";
import { EXPLORER_TEXTS, MENU_TEXTS } from "./explorerActions.ts";
import { FolderIcon, RefreshIcon } from "../../../shared/ui/icons.tsx";

export const FOCUS_CONNECTION_EVENT = "focus-connection";
export const SEARCH_DEBOUNCE_MS = 300;
export const FOCUS_RETRY_MS = 100;
export const FOCUS_RETRIES = 10;
export const FOCUS_RING_MS = 1500;

export interface DatabaseExplorerProps {
  onCollectionDoubleClick: (connectionId: string, database: string, collection: string) => void;
  onDatabaseSelect: (connectionId: string, database: string) => void;
  onCollectionSelect: (connectionId: string, database: string, collection: string) => void;
  websocketConnected: boolean;
  refreshAllConnectionStatuses: () => Promise<void>;
}

const dbItemKey = (c: string, db: string) => `db:${c}:${db}`;
const collItemKey = (c: string, db: string, coll: string) => `collection:${c}:${db}:${coll}`;
const TOOL_TAB_TYPES = ["collection", "shell", "aggregation"];

type DialogState =
  | { kind: "create-db"; connectionId: string }
  | { kind: "copy-db"; connectionId: string; initialName: string; source: { connectionId: string; database: string } }
  | { kind: "create-coll"; connectionId: string; database: string }
  | { kind: "rename"; connectionId: string; database: string; collection: string }
  | {
      kind: "copy-colls";
      source: { connectionId: string; database: string };
      destination: { connectionId: string; database: string };
      collections: string[];
    }
  | null;

export function DatabaseExplorer(props: DatabaseExplorerProps) {
  const { onCollectionDoubleClick, onDatabaseSelect, onCollectionSelect, websocketConnected, refreshAllConnectionStatuses } = props;
  const connections = useConnectionStore((s) => s.selectedConnections);
  const statuses = useConnectionStore((s) => s.connectionStatus);
  const loadingCollections = useConnectionStore((s) => s.loadingCollections);
  const collectionCache = useConnectionStore((s) => s.collectionCache);
  const expandedDatabases = useDatabasesStore((s) => s.expandedDatabases);
  const tabs = useTabsStore((s) => s.tabs);
  const activeTab = useTabsStore((s) => s.tabs.find((t) => t.id === s.activeTabId));
  const clipboard = useClipboardStore((s) => s.data);

  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [anchor, setAnchor] = useState<string | null>(null);
  const [searchInput, setSearchInput] = useState<Record<string, string>>({});
  const [searchTerms, setSearchTerms] = useState<Record<string, string>>({});
  const [highlight, setHighlight] = useState<Record<string, number>>({});
  const [expandedCollections, setExpandedCollections] = useState<Set<string>>(new Set());
  const [collectionsOpen, setCollectionsOpen] = useState<Record<string, boolean>>({});
  const [expanding, setExpanding] = useState<Set<string>>(new Set());
  const [menu, setMenu] = useState<ExplorerMenuState | null>(null);
  const [dialog, setDialog] = useState<DialogState>(null);
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [confirmDisconnect, setConfirmDisconnect] = useState<string | null>(null);
  const [ringed, setRinged] = useState<string | null>(null);
  const [refreshing, setRefreshing] = useState(false);
  const searchTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const attempted = useRef(new Set<string>());
  const nodes = useRef(new Map<string, HTMLDivElement>());

  const nameOf = useCallback((id: string) => connections.find((c) => c.id === id)?.name ?? "", [connections]);

  // Tasks that change what the tree shows refresh it when they end.
  useEffect(() => {
    setExplorerRefresher({
      refreshDatabases: (id) => useConnectionStore.getState().fetchDatabases(id),
      refreshCollections: (id, db) => useConnectionStore.getState().fetchCollections(id, db, true),
    });
    const timers = searchTimers.current;
    return () => {
      setExplorerRefresher(null);
      for (const timer of timers.values()) clearTimeout(timer);
    };
  }, []);

  // An expanded database of a live connection gets its collections when it has none.
  useEffect(() => {
    for (const key of expandedDatabases) {
      const at = key.indexOf(":");
      const id = key.slice(0, at);
      const database = key.slice(at + 1);
      const connection = connections.find((c) => c.id === id);
      const status = statuses[id];
      if (!connection || (status !== undefined && status !== "connected")) continue;
      const entry = connection.databases.find((d) => d.name === database);
      const cacheKey = collectionKey(id, database);
      if (!entry || entry.collections.length > 0 || collectionCache[cacheKey] !== undefined || loadingCollections[cacheKey]) continue;
      if (attempted.current.has(cacheKey)) continue;
      attempted.current.add(cacheKey);
      useConnectionStore
        .getState()
        .fetchCollections(id, database)
        .catch((error: unknown) => {
          const state = useConnectionStore.getState();
          const stillOpen = state.selectedConnections.some((c) => c.id === id);
          const now = state.connectionStatus[id];
          if (stillOpen && (now === undefined || now === "connected")) actions.collectionsLoadFailed(error);
        });
    }
  }, [expandedDatabases, connections, statuses, collectionCache, loadingCollections]);

  // "focus-connection": scroll that connection's node into view and ring it, even if it renders a little later.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let ringTimer: ReturnType<typeof setTimeout> | null = null;
    const onFocus = (event: Event) => {
      const id = (event as CustomEvent<{ connectionId?: string }>).detail?.connectionId;
      if (!id) return;
      if (timer) clearTimeout(timer);
      let left = FOCUS_RETRIES;
      const attempt = () => {
        const node = nodes.current.get(id);
        if (!node) {
          if (left-- > 0) timer = setTimeout(attempt, FOCUS_RETRY_MS);
          return;
        }
        node.scrollIntoView?.({ behavior: "smooth", block: "nearest" });
        setRinged(id);
        if (ringTimer) clearTimeout(ringTimer);
        ringTimer = setTimeout(() => setRinged(null), FOCUS_RING_MS);
      };
      attempt();
    };
    document.addEventListener(FOCUS_CONNECTION_EVENT, onFocus);
    return () => {
      document.removeEventListener(FOCUS_CONNECTION_EVENT, onFocus);
      if (timer) clearTimeout(timer);
      if (ringTimer) clearTimeout(ringTimer);
    };
  }, []);

  const forgetSearch = (key: string) => {
    setSearchInput((s) => ({ ...s, [key]: "" }));
    setSearchTerms((s) => ({ ...s, [key]: "" }));
  };

  const expandDatabase = async (id: string, database: string) => {
    const key = databaseKey(id, database);
    if (useDatabasesStore.getState().expandedDatabases.includes(key)) return;
    useDatabasesStore.getState().addExpandedDatabase(key);
    const entry = useConnectionStore.getState().selectedConnections.find((c) => c.id === id)?.databases.find((d) => d.name === database);
    if (entry && entry.collections.length > 0) return;
    forgetSearch(key);
    attempted.current.add(collectionKey(id, database));
    setExpanding((s) => new Set([...s, key]));
    try {
      await useConnectionStore.getState().fetchCollections(id, database, true);
    } catch (error) {
      actions.collectionsLoadFailed(error);
    } finally {
      setExpanding((s) => new Set([...s].filter((k) => k !== key)));
    }
  };

  const toggleDatabase = (id: string, database: string) => {
    const key = databaseKey(id, database);
    if (useDatabasesStore.getState().expandedDatabases.includes(key)) {
      useDatabasesStore.getState().removeExpandedDatabase(key);
      forgetSearch(key);
      return;
    }
    void expandDatabase(id, database);
    selectDatabase(id, database);
  };

  const selectDatabase = (id: string, database: string) => {
    const key = dbItemKey(id, database);
    setSelection(new Set([key]));
    setAnchor(key);
    void expandDatabase(id, database);
    onDatabaseSelect(id, database);
  };

  const filtered = (id: string, database: string, all: readonly CollectionEntry[]) => {
    const term = (searchTerms[databaseKey(id, database)] ?? "").toLowerCase();
    return term ? all.filter((c) => c.name.toLowerCase().includes(term)) : all;
  };

  const clickCollection = (event: MouseEvent, id: string, database: string, list: readonly CollectionEntry[], name: string) => {
    const key = collItemKey(id, database, name);
    if (event.shiftKey && anchor) {
      const names = list.map((c) => c.name);
      const from = names.findIndex((n) => collItemKey(id, database, n) === anchor);
      const to = names.indexOf(name);
      if (from >= 0 && to >= 0) {
        const [lo, hi] = from < to ? [from, to] : [to, from];
        setSelection(new Set(names.slice(lo, hi + 1).map((n) => collItemKey(id, database, n))));
      } else {
        setSelection(new Set([key]));
      }
    } else if (event.ctrlKey || event.metaKey) {
      const next = new Set(selection);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      setSelection(next);
    } else {
      setSelection(new Set([key]));
    }
    setAnchor(key);
    onCollectionSelect(id, database, name);
  };

  const toggleCollection = (id: string, database: string, collection: CollectionEntry) => {
    const key = `${id}:${database}:${collection.name}`;
    const next = new Set(expandedCollections);
    if (next.has(key)) {
      next.delete(key);
    } else {
      next.add(key);
      if (collection.indexCount === null && !collection.isLoadingCount) {
        void useConnectionStore.getState().fetchIndexCount(id, database, collection.name).catch(() => undefined);
      }
    }
    setExpandedCollections(next);
  };

  const typeSearch = (key: string, value: string) => {
    setSearchInput((s) => ({ ...s, [key]: value }));
    const timer = searchTimers.current.get(key);
    if (timer) clearTimeout(timer);
    searchTimers.current.set(
      key,
      setTimeout(() => {
        searchTimers.current.delete(key);
        setSearchTerms((s) => ({ ...s, [key]: value }));
        setHighlight((h) => ({ ...h, [key]: -1 }));
      }, SEARCH_DEBOUNCE_MS),
    );
  };

  const openMenu = (event: MouseEvent, nodeKey: string, entries: MenuEntry[]) => {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ x: event.clientX, y: event.clientY, nodeKey, entries });
  };

  const tool = (id: string, database: string, collection: string | null, which: ToolId): MenuEntry => {
    const found = toolById(
      workspaceTools({ connectionId: id, connectionName: nameOf(id), database, collection }),
      which,
    );
    return { label: found?.label ?? which, disabled: found?.disabled ?? true, onSelect: () => found?.run() };
  };

  const refresh = {
    databases: (id: string) => useConnectionStore.getState().fetchDatabases(id),
    collections: (id: string, db: string) => useConnectionStore.getState().fetchCollections(id, db, true),
  };

  const connectionMenu = (id: string): MenuEntry[] => [
    { label: MENU_TEXTS.addDatabase, onSelect: () => setDialog({ kind: "create-db", connectionId: id }) },
    {
      label: MENU_TEXTS.pasteDatabase,
      disabled: clipboard?.type !== "database",
      onSelect: () => void actions.pasteDatabase(id, (name, source) => setDialog({ kind: "copy-db", connectionId: id, initialName: name, source })),
    },
    { label: MENU_TEXTS.refreshConnection, onSelect: () => void actions.refreshConnection(id) },
    "separator",
    {
      label: MENU_TEXTS.disconnect,
      onSelect: () => (actions.hasTabsOf(id) ? setConfirmDisconnect(id) : void actions.disconnect(id)),
    },
    { label: MENU_TEXTS.disconnectOther, onSelect: () => void actions.disconnectOthers(id) },
    { label: MENU_TEXTS.disconnectAll, onSelect: () => void actions.disconnectAll() },
  ];

  const pasteCollections = (id: string, database: string) => {
    const data = useClipboardStore.getState().data;
    const names = data?.type === "collection" ? [data.sourceCollectionName] : data?.type === "collections" ? data.sourceCollectionNames : [];
    if (!data || names.length === 0) {
      const description = data?.type === "collections" ? "No collections in clipboard" : "No collection in clipboard";
      toast({ title: "Error", description, variant: "destructive" });
      return;
    }
    setDialog({
      kind: "copy-colls",
      source: { connectionId: data.sourceConnectionId, database: data.sourceDbName },
      destination: { connectionId: id, database },
      collections: names,
    });
  };

  const databaseMenu = (id: string, database: string): MenuEntry[] => [
    { label: MENU_TEXTS.addCollection, onSelect: () => setDialog({ kind: "create-coll", connectionId: id, database }) },
    { label: MENU_TEXTS.copyDatabase, onSelect: () => actions.copyDatabase(id, database) },
    clipboard?.type === "collections"
      ? { label: MENU_TEXTS.pasteCollections, onSelect: () => pasteCollections(id, database) }
      : { label: MENU_TEXTS.pasteCollection, disabled: clipboard?.type !== "collection", onSelect: () => pasteCollections(id, database) },
    { label: MENU_TEXTS.copyName, onSelect: () => void actions.copyToSystemClipboard("Database", database) },
    {
      label: MENU_TEXTS.dropDatabase,
      onSelect: () => setConfirmation({ kind: "drop-database", connectionId: id, connectionName: nameOf(id), database }),
    },
    { label: MENU_TEXTS.refresh, onSelect: () => void actions.refreshCollections(id, database) },
    "separator",
    tool(id, database, null, "shell"),
    tool(id, database, null, "sql-to-mongo"),
  ];

  const collectionMenu = (id: string, database: string, name: string): MenuEntry[] => {
    const key = collItemKey(id, database, name);
    const prefix = `collection:${id}:${database}:`;
    const selectedHere = [...selection].filter((k) => k.startsWith(prefix)).map((k) => k.slice(prefix.length));
    if (selection.has(key) && selectedHere.length > 1) {
      return [
        { label: MENU_TEXTS.copySelected, onSelect: () => actions.copyCollections(id, database, selectedHere) },
        {
          label: MENU_TEXTS.dropSelected,
          onSelect: () =>
            setConfirmation({ kind: "drop-collections", connectionId: id, connectionName: nameOf(id), database, collections: selectedHere }),
        },
      ];
    }
    return [
      { label: MENU_TEXTS.copyName, onSelect: () => void actions.copyToSystemClipboard("Collection", name) },
      { label: MENU_TEXTS.copyCollection, onSelect: () => actions.copyCollections(id, database, [name]) },
      { label: MENU_TEXTS.renameCollection, onSelect: () => setDialog({ kind: "rename", connectionId: id, database, collection: name }) },
      {
        label: MENU_TEXTS.dropCollection,
        onSelect: () => setConfirmation({ kind: "drop-collection", connectionId: id, connectionName: nameOf(id), database, collection: name }),
      },
      {
        label: MENU_TEXTS.clearCollection,
        onSelect: () => setConfirmation({ kind: "clear-collection", connectionId: id, connectionName: nameOf(id), database, collection: name }),
      },
      "separator",
      tool(id, database, name, "collection"),
      tool(id, database, name, "shell"),
      tool(id, database, name, "aggregate"),
      tool(id, database, name, "sql-to-mongo"),
    ];
  };

  const openIndexes = (id: string, database: string, collection: string) =>
    useTabsStore.getState().addTab({ type: "indexes", title: `Indexes - ${collection}`, connectionId: id, database, collection });

  const runRefreshAll = async () => {
    setRefreshing(true);
    try {
      await actions.refreshAllConnections(refreshAllConnectionStatuses);
    } finally {
      setRefreshing(false);
    }
  };

  return (
    <div className="tw-explorer" data-testid="explorer">
      {!websocketConnected ? (
        <div className="tw-explorer__refresh">
          <Tooltip content={EXPLORER_TEXTS.refreshAllTooltip}>
            <Button size="sm" variant="outline" disabled={refreshing} onClick={() => void runRefreshAll()}>
              <RefreshIcon className={cn(refreshing && "tw-spin")} />{" "}
              {refreshing ? EXPLORER_TEXTS.refreshing : EXPLORER_TEXTS.refreshAll}
            </Button>
          </Tooltip>
        </div>
      ) : null}
      {connections.length === 0 ? (
        <div className="tw-explorer__empty">
          <p>{EXPLORER_TEXTS.noConnections}</p>
          <p className="tw-muted">{EXPLORER_TEXTS.noConnectionsHint}</p>
        </div>
      ) : (
        <div role="tree" aria-label="Database explorer" className="tw-explorer__tree">
          {connections.map((connection) => {
            const id = connection.id;
            return (
              <ExplorerTreeItem
                key={id}
                level={0}
                testId={`connection-${id}`}
                ref={(node) => {
                  if (node) nodes.current.set(id, node);
                  else nodes.current.delete(id);
                }}
                icon={<img src="/nav-icons/connections.svg" alt="" className="tw-tree-item__icon" />}
                label={connection.name}
                extra={<ConnectionStatusIndicator status={statuses[id]} />}
                expanded
                active={activeTab?.connectionId === id}
                highlighted={menu?.nodeKey === `connection:${id}`}
                ringed={ringed === id}
                onContextMenu={(e) => openMenu(e, `connection:${id}`, connectionMenu(id))}
              >
                {connection.databases.map((db) => {
                  const key = databaseKey(id, db.name);
                  const expanded = expandedDatabases.includes(key);
                  const cacheKey = collectionKey(id, db.name);
                  const loading = Boolean(loadingCollections[cacheKey]);
                  const known = db.collections.length > 0 || collectionCache[cacheKey] !== undefined;
                  const list = filtered(id, db.name, db.collections);
                  const toolTab = tabs.some((t) => t.connectionId === id && t.database === db.name && TOOL_TAB_TYPES.includes(t.type));
                  const open = collectionsOpen[key] ?? toolTab;
                  return (
                    <ExplorerTreeItem
                      key={db.name}
                      level={1}
                      testId={`database-${db.name}`}
                      icon={
                        expanding.has(key) ? (
                          <Spinner size="xs" />
                        ) : (
                          <img src="/nav-icons/database.svg" alt="" className="tw-tree-item__icon" />
                        )
                      }
                      label={db.name}
                      expanded={expanded}
                      onToggle={() => toggleDatabase(id, db.name)}
                      active={activeTab?.connectionId === id && activeTab.database === db.name}
                      selected={selection.has(dbItemKey(id, db.name))}
                      highlighted={menu?.nodeKey === dbItemKey(id, db.name)}
                      onClick={() => selectDatabase(id, db.name)}
                      onContextMenu={(e) => openMenu(e, dbItemKey(id, db.name), databaseMenu(id, db.name))}
                    >
                      <ExplorerTreeItem
                        level={2}
                        testId={`collections-${db.name}`}
                        icon={loading ? <Spinner size="xs" /> : <FolderIcon className="tw-tree-item__icon" />}
                        label={known && !loading ? `${EXPLORER_TEXTS.collections} (${db.collections.length})` : EXPLORER_TEXTS.collections}
                        expanded={open || loading}
                        onToggle={() => setCollectionsOpen((s) => ({ ...s, [key]: !open }))}
                        onClick={() => {
                          setCollectionsOpen((s) => ({ ...s, [key]: !open }));
                          if (db.collections.length === 0 && !loading) {
                            void useConnectionStore.getState().fetchCollections(id, db.name, true).catch(actions.collectionsLoadFailed);
                          }
                        }}
                      >
                        {loading ? (
                          <p className="tw-muted tw-explorer__loading">{EXPLORER_TEXTS.loadingCollections}</p>
                        ) : (
                          <div className="tw-explorer__collections">
                            <Input
                              aria-label={`${EXPLORER_TEXTS.search} ${db.name}`}
                              placeholder={EXPLORER_TEXTS.search}
                              value={searchInput[key] ?? ""}
                              onChange={(e) => typeSearch(key, e.target.value)}
                              onKeyDown={(e) => {
                                const at = highlight[key] ?? -1;
                                if (e.key === "ArrowDown" || e.key === "ArrowUp") {
                                  e.preventDefault();
                                  const step = e.key === "ArrowDown" ? 1 : -1;
                                  setHighlight({ ...highlight, [key]: Math.max(0, Math.min(list.length - 1, at + step)) });
                                } else if (e.key === "Enter" && list[at]) {
                                  onCollectionDoubleClick(id, db.name, (list[at] as CollectionEntry).name);
                                }
                              }}
                            />
                            <VirtualizedCollections
                              collections={list}
                              isExpanded={(name) => expandedCollections.has(`${id}:${db.name}:${name}`)}
                              scrollToIndex={(highlight[key] ?? -1) >= 0 ? (highlight[key] as number) : null}
                              renderRow={(collection, index) => {
                                const itemKey = collItemKey(id, db.name, collection.name);
                                return (
                                  <VirtualizedCollectionRow
                                    connectionId={id}
                                    database={db.name}
                                    collection={collection}
                                    expanded={expandedCollections.has(`${id}:${db.name}:${collection.name}`)}
                                    selected={selection.has(itemKey)}
                                    highlighted={highlight[key] === index || menu?.nodeKey === itemKey}
                                    active={
                                      activeTab?.type === "collection" &&
                                      activeTab.connectionId === id &&
                                      activeTab.database === db.name &&
                                      activeTab.collection === collection.name
                                    }
                                    onClick={(e) => clickCollection(e, id, db.name, list, collection.name)}
                                    onToggle={() => toggleCollection(id, db.name, collection)}
                                    onDoubleClick={() => onCollectionDoubleClick(id, db.name, collection.name)}
                                    onContextMenu={(e) => openMenu(e, itemKey, collectionMenu(id, db.name, collection.name))}
                                    onIndexesDoubleClick={() => openIndexes(id, db.name, collection.name)}
                                  />
                                );
                              }}
                            />
                          </div>
                        )}
                      </ExplorerTreeItem>
                    </ExplorerTreeItem>
                  );
                })}
              </ExplorerTreeItem>
            );
          })}
        </div>
      )}
      <ExplorerContextMenu menu={menu} onClose={() => setMenu(null)} />
      {dialog?.kind === "create-db" || dialog?.kind === "copy-db" ? (
        <DatabaseNameDialog
          open
          onOpenChange={(open) => !open && setDialog(null)}
          connectionId={dialog.connectionId}
          connectionName={nameOf(dialog.connectionId)}
          {...(dialog.kind === "copy-db" ? { initialName: dialog.initialName, source: dialog.source } : {})}
          onCreated={() => refresh.databases(dialog.connectionId)}
        />
      ) : null}
      {dialog?.kind === "create-coll" ? (
        <CreateCollectionDialog
          open
          onOpenChange={(open) => !open && setDialog(null)}
          onSave={async (name, schema) => {
            await useCollectionStore.getState().createCollection({
              connectionId: dialog.connectionId,
              dbName: dialog.database,
              collectionName: name,
              ...(Object.keys(schema).length > 0 ? { schema } : {}),
            });
            await refresh.collections(dialog.connectionId, dialog.database);
            toast({ title: "Success", description: `Collection '${name}' created successfully` });
          }}
        />
      ) : null}
      {dialog?.kind === "rename" ? (
        <RenameCollectionDialog
          open
          onOpenChange={(open) => !open && setDialog(null)}
          connectionId={dialog.connectionId}
          database={dialog.database}
          collection={dialog.collection}
          onRenamed={() => refresh.collections(dialog.connectionId, dialog.database)}
        />
      ) : null}
      {dialog?.kind === "copy-colls" ? (
        <CopyCollectionsDialog
          open
          onOpenChange={(open) => !open && setDialog(null)}
          source={{ ...dialog.source, connectionName: nameOf(dialog.source.connectionId) }}
          destination={{ ...dialog.destination, connectionName: nameOf(dialog.destination.connectionId) }}
          collections={dialog.collections}
        />
      ) : null}
      <ExplorerConfirmDialog confirmation={confirmation} onClose={() => setConfirmation(null)} refresh={refresh} />
      <ConfirmDialog
        open={confirmDisconnect !== null}
        onOpenChange={(open) => !open && setConfirmDisconnect(null)}
        title={EXPLORER_TEXTS.confirmDisconnectTitle}
        description={EXPLORER_TEXTS.confirmDisconnectText}
        actionLabel={EXPLORER_TEXTS.disconnect}
        onConfirm={() => {
          const id = confirmDisconnect;
          setConfirmDisconnect(null);
          if (id) void actions.disconnect(id);
        }}
      />
    </div>
  );
}
