import { useEffect, useMemo, useState } from "react";
import { errorMessageOf } from "../../../shared/localBackend/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useIndexManagementStore, type IndexInfo } from "../stores/indexManagementStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { ConfirmDialog } from "../../../shared/ui/ConfirmDialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { Table } from "../../../shared/ui/Table.tsx";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { IndexDialog } from "./IndexDialog.tsx";
import { replaceIndex } from "./indexActions.ts";
import "./indexes.css";
import { TrashIcon } from "../../../shared/ui/ActionIcons.tsx";
import { EditIcon } from "../../../shared/ui/icons.tsx";

export const INDEX_VIEW_TEXTS = {
  createIndex: "Create Index",
  refresh: "Refresh",
  refreshed: "Indexes refreshed successfully",
  search: "Search indexes...",
  columns: ["Name", "Type", "Properties", "Size", "Usage", "Actions"],
  noIndexes: "No indexes found",
  noMatches: "No matching indexes found",
  dropTitle: "Drop Index",
  cancel: "Cancel",
  loading: "Loading indexes",
} as const;

export const ID_INDEX = "_id_";
export const editLabel = (name: string) => `Edit index ${name}`;
export const dropLabel = (name: string) => `Drop index ${name}`;
export const dropQuestion = (name: string) => `Are you sure you want to drop the index "${name}"? This action cannot be undone.`;
export const dropped = (name: string) => `Index "${name}" dropped successfully`;

const EMPTY: never[] = [];

export default function IndexView({ tab }: TabViewProps) {
  const { id: tabId, connectionId, database, collection } = tab;
  const data = useIndexManagementStore((s) => s.tabData[tabId]);
  const stats = data?.indexStats ?? EMPTY;
  const [search, setSearch] = useState("");
  const [dialog, setDialog] = useState<{ editing: IndexInfo | null } | null>(null);
  const [dropping, setDropping] = useState<string | null>(null);
  const [busyDrop, setBusyDrop] = useState(false);

  useEffect(() => {
    const store = useIndexManagementStore.getState();
    store.setContext(tabId, connectionId, database, collection);
    void store.loadIndexes(tabId);
  }, [tabId, connectionId, database, collection]);

  useEffect(() => () => useIndexManagementStore.getState().cleanupTab(tabId), [tabId]);

  const rows = useMemo(() => {
    const text = search.trim().toLowerCase();
    if (!text) return stats;
    return stats.filter((row) => row.name.toLowerCase().includes(text) || (row.properties ?? "").toLowerCase().includes(text));
  }, [stats, search]);

  const refresh = async () => {
    await useIndexManagementStore.getState().loadIndexes(tabId);
    const error = useIndexManagementStore.getState().tabData[tabId]?.error;
    if (error) toast({ title: "Error", description: error, variant: "destructive" });
    else toast({ title: "Success", description: INDEX_VIEW_TEXTS.refreshed });
  };

  const drop = async (name: string) => {
    setBusyDrop(true);
    try {
      await useIndexManagementStore.getState().dropIndex(tabId, name);
      toast({ title: "Success", description: dropped(name) });
    } catch (error) {
      toast({ title: "Error", description: errorMessageOf(error), variant: "destructive" });
    } finally {
      setBusyDrop(false);
      setDropping(null);
    }
  };

  const save = async (spec: Parameters<typeof replaceIndex>[2]) => {
    const editing = dialog?.editing;
    if (editing) await replaceIndex(tabId, editing, spec);
    else await useIndexManagementStore.getState().createIndex(tabId, spec);
  };

  if (data?.loading && stats.length === 0) {
    return (
      <div className="tw-index-view tw-index-view--centered" data-testid="index-view">
        <Spinner label={INDEX_VIEW_TEXTS.loading} />
      </div>
    );
  }
  if (data?.error && stats.length === 0) {
    return (
      <div className="tw-index-view tw-index-view--centered" data-testid="index-view">
        <p role="alert">Error: {data.error}</p>
      </div>
    );
  }

  return (
    <div className="tw-index-view" data-testid="index-view">
      <div className="tw-index-view__toolbar">
        <Input
          aria-label={INDEX_VIEW_TEXTS.search}
          placeholder={INDEX_VIEW_TEXTS.search}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <Button onClick={() => setDialog({ editing: null })}>{INDEX_VIEW_TEXTS.createIndex}</Button>
        <Button variant="outline" onClick={() => void refresh()}>
          {INDEX_VIEW_TEXTS.refresh}
        </Button>
      </div>
      <Table>
        <thead>
          <tr>
            {INDEX_VIEW_TEXTS.columns.map((column) => (
              <th key={column}>{column}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={INDEX_VIEW_TEXTS.columns.length} className="tw-index-view__empty">
                {stats.length === 0 ? INDEX_VIEW_TEXTS.noIndexes : INDEX_VIEW_TEXTS.noMatches}
              </td>
            </tr>
          ) : (
            rows.map((row) => {
              const locked = row.name === ID_INDEX;
              const info = data?.indexes.find((index) => index.name === row.name);
              return (
                <tr key={row.name} data-index={row.name}>
                  <td>{row.name}</td>
                  <td>{row.type}</td>
                  <td>{row.properties ? row.properties : "-"}</td>
                  <td>{row.size}</td>
                  <td>{row.usage}</td>
                  <td>
                    <Button
                      variant="ghost"
                      size="sm"
                      aria-label={editLabel(row.name)}
                      disabled={locked || !info}
                      onClick={() => info && setDialog({ editing: info })}
                    >
                      <EditIcon />
                    </Button>
                    <Button variant="ghost" size="sm" aria-label={dropLabel(row.name)} disabled={locked} onClick={() => setDropping(row.name)}>
                      <TrashIcon />
                    </Button>
                  </td>
                </tr>
              );
            })
          )}
        </tbody>
      </Table>
      <IndexDialog
        open={dialog !== null}
        onOpenChange={(open) => !open && setDialog(null)}
        editing={dialog?.editing ?? null}
        onSave={save}
      />
      <ConfirmDialog
        open={dropping !== null}
        onOpenChange={(open) => !open && !busyDrop && setDropping(null)}
        title={INDEX_VIEW_TEXTS.dropTitle}
        description={dropping ? dropQuestion(dropping) : undefined}
        actionLabel={INDEX_VIEW_TEXTS.dropTitle}
        busy={busyDrop}
        onConfirm={() => dropping && void drop(dropping)}
      />
    </div>
  );
}
