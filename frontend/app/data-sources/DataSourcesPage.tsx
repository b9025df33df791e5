// The organisation's report data sources: search, page, select, edit,
// duplicate, regenerate, delete, upload, and start a report on one.
import { useCallback, useEffect, useRef, useState } from "react";
import { WithAuth } from "../boot/WithAuth.tsx";
import { Badge } from "../shared/ui/Badge.tsx";
import { Button } from "../shared/ui/Button.tsx";
import { Checkbox } from "../shared/ui/Checkbox.tsx";
import { ConfirmDialog } from "../shared/ui/ConfirmDialog.tsx";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../shared/ui/DropdownMenu.tsx";
import { Input } from "../shared/ui/Input.tsx";
import { Spinner } from "../shared/ui/Spinner.tsx";
import { Table } from "../shared/ui/Table.tsx";
import { PaginationControl } from "../queryKit/resultViewer/PaginationControl.tsx";
import { navigate } from "../shared/routing/router.ts";
import { toast } from "../shared/toast/toastCenter.ts";
import { dataSourceService, type DataSourceRecord, type DataSourceStatus } from "../shared/dataSources/dataSourceService.ts";
import { useConnectionStore } from "../state/connectionStore.ts";
import { useTaskProgressStore, type BackgroundTask } from "../state/taskProgressStore.ts";
import { CreateReportDialog } from "./CreateReportDialog.tsx";
import { DataSourceWizardFlow } from "../features/dataSources/wizard/DataSourceWizardFlow.tsx";
import { regenerationOf } from "./regenerationContext.ts";
import { NewDataSourceDialog } from "./NewDataSourceDialog.tsx";
import { DataSourceEditorDialog } from "./DataSourceEditorDialog.tsx";
import { UploadDataSourceDialog } from "./UploadDataSourceDialog.tsx";
import {
  bulkDeleteTally,
  deleteMany,
  finishedDataSourceTasks,
  PAGE_SIZE,
  paginationText,
  regenerateChoice,
  relativeTime,
  RELOAD_AFTER_START_MS,
  SEARCH_DELAY_MS,
} from "./dataSourceActions.ts";

export const DATA_SOURCES_TEXTS = {
  title: "Data Sources",
  search: "Search data sources",
  refresh: "Refresh list",
  loadFailed: "Failed to load data sources",
  emptyTitle: "No data sources yet",
  emptyText:
    "Data sources are reusable MongoDB queries that one or more reports can attach to. Create one from any collection or aggregation view.",
  createFirst: "Create your first data source",
  noMatch: (search: string) => `No data sources match \u201c${search}\u201d.`,
  uploadError: "The uploaded file could not be prepared.",
  otherError: "This data source could not be prepared.",
  uploadedFile: "Uploaded file",
  deleteTitle: "Delete data source",
  checking: "Checking attached reports…",
  attached: (count: number) => `This data source is attached to ${count} report${count === 1 ? "" : "s"}. Detach it from those reports before deleting.`,
  deleteText: "This action cannot be undone. The generated parquet file will also be removed.",
  deleted: "Data source deleted",
  deleteFailed: "Could not delete data source",
  bulkTitle: (count: number) => `Delete ${count} data source${count === 1 ? "" : "s"}?`,
  bulkTextStart: "This action cannot be undone. Each generated parquet file is also removed. Any source still attached to a report is ",
  bulkSkipped: "skipped",
  bulkTextEnd: "\u2014 detach it first.",
  bulkDone: "Bulk delete complete",
  duplicated: (name: string) => `Duplicated as \u201c${name}\u201d`,
  duplicateFailed: "Could not duplicate",
  connectionUnavailable: "Connection unavailable",
  connectionUnavailableText: "Re-open the connection used by this data source before regenerating.",
  datasetUpdated: "Dataset updated",
  createReport: "Create report",
  upload: "Upload file",
  back: "Back",
} as const;

const BADGES: Record<DataSourceStatus, { text: string; variant: "success" | "info" | "warning" | "destructive" }> = {
  ready: { text: "Ready", variant: "success" },
  generating: { text: "Generating", variant: "info" },
  stale: { text: "Stale", variant: "warning" },
  error: { text: "Error", variant: "destructive" },
};

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const capitalised = (text: string) => (text ? text[0]!.toUpperCase() + text.slice(1) : text);

function originText(source: DataSourceRecord): string {
  if (source.source_type === "upload") return DATA_SOURCES_TEXTS.uploadedFile;
  return `${source.database_name || "\u2014"}${source.collection_name ? ` / ${source.collection_name}` : ""}`;
}

function withOrWithout(set: Set<string>, id: string, on: boolean): Set<string> {
  const next = new Set(set);
  if (on) next.add(id);
  else next.delete(id);
  return next;
}

function DataSources() {
  const [searchInput, setSearchInput] = useState("");
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(PAGE_SIZE);
  const [rows, setRows] = useState<DataSourceRecord[]>([]);
  const [pagination, setPagination] = useState({ total: 0, pages: 1, hasNext: false });
  const [loading, setLoading] = useState(true);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState<Set<string>>(new Set());
  const [deleting, setDeleting] = useState<DataSourceRecord | null>(null);
  const [attached, setAttached] = useState<{ id: string; name: string }[] | null>(null);
  const [bulkOpen, setBulkOpen] = useState(false);
  const [bulkBusy, setBulkBusy] = useState(false);
  const [editing, setEditing] = useState<DataSourceRecord | null>(null);
  const [uploadOpen, setUploadOpen] = useState(false);
  const [replacing, setReplacing] = useState<DataSourceRecord | null>(null);
  const [reportOpen, setReportOpen] = useState(false);
  const [reportOpening, setReportOpening] = useState(0);
  const [reportSource, setReportSource] = useState<DataSourceRecord | null>(null);
  const [regenerating, setRegenerating] = useState<DataSourceRecord | null>(null);
  const [newOpen, setNewOpen] = useState(false);
  const availableConnections = useConnectionStore((state) => state.availableConnections);
  const loadRun = useRef(0);

  const load = useCallback(async () => {
    const run = ++loadRun.current;
    setLoading(true);
    try {
      const list = await dataSourceService.list({ page, limit: pageSize, ...(search ? { search } : {}) });
      if (run !== loadRun.current) return;
      const found = list.data_sources ?? [];
      setRows(found);
      setPagination({
        total: list.pagination?.totalDataSources ?? found.length,
        pages: list.pagination?.totalPages ?? 1,
        hasNext: list.pagination?.hasNextPage ?? false,
      });
    } catch (error) {
      if (run === loadRun.current) toast({ title: DATA_SOURCES_TEXTS.loadFailed, description: messageOf(error), variant: "destructive" });
    } finally {
      if (run === loadRun.current) setLoading(false);
    }
  }, [page, pageSize, search]);

  useEffect(() => {
    // Loading is the effect's job: the list is the cloud's state, fetched when the query changes.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
  }, [load]);

  useEffect(() => {
    const timer = setTimeout(() => {
      setSearch(searchInput.trim());
      setPage(1);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchInput]);

  // Reload once when a data-source task reaches a final status, not on every later task change.
  const seenFinished = useRef<Set<string> | null>(null);
  useEffect(() => {
    const check = (tasks: Record<string, BackgroundTask>) => {
      const finished = finishedDataSourceTasks(tasks);
      const seen = seenFinished.current;
      seenFinished.current = new Set(finished);
      if (seen && finished.some((id) => !seen.has(id))) void load();
    };
    check(useTaskProgressStore.getState().tasks);
    return useTaskProgressStore.subscribe((state) => check(state.tasks));
  }, [load]);

  const reloadSoon = () => void setTimeout(() => void load(), RELOAD_AFTER_START_MS);
  const markBusy = (id: string, on: boolean) => setBusy((current) => withOrWithout(current, id, on));

  const openDelete = (source: DataSourceRecord) => {
    setDeleting(source);
    setAttached(null);
    dataSourceService.getAttachedReports(source.id).then(
      (reply) => setAttached(reply.attached_reports ?? []),
      () => setAttached([]),
    );
  };

  const confirmDelete = async () => {
    const source = deleting;
    if (!source) return;
    setDeleting(null);
    markBusy(source.id, true);
    try {
      await dataSourceService.delete(source.id);
      setRows((current) => current.filter((row) => row.id !== source.id));
      setSelected((current) => withOrWithout(current, source.id, false));
      toast({ title: DATA_SOURCES_TEXTS.deleted });
    } catch (error) {
      toast({ title: DATA_SOURCES_TEXTS.deleteFailed, description: messageOf(error), variant: "destructive" });
    } finally {
      markBusy(source.id, false);
    }
  };

  const confirmBulk = async () => {
    setBulkBusy(true);
    const outcome = await deleteMany([...selected]);
    setBulkBusy(false);
    setBulkOpen(false);
    setSelected((current) => new Set([...current].filter((id) => !outcome.deleted.includes(id))));
    toast({ title: DATA_SOURCES_TEXTS.bulkDone, description: bulkDeleteTally(outcome), ...(outcome.failed.length ? { variant: "destructive" as const } : {}) });
    void load();
  };

  const duplicate = async (source: DataSourceRecord) => {
    markBusy(source.id, true);
    try {
      const copy = await dataSourceService.duplicate(source.id);
      toast({ title: DATA_SOURCES_TEXTS.duplicated(copy.name) });
      void load();
    } catch (error) {
      toast({ title: DATA_SOURCES_TEXTS.duplicateFailed, description: messageOf(error), variant: "destructive" });
    } finally {
      markBusy(source.id, false);
    }
  };

  const regenerate = (source: DataSourceRecord) => {
    const choice = regenerateChoice(
      source,
      availableConnections.map((c) => c.id),
    );
    if (choice.kind === "replace-upload") {
      setReplacing(source);
      setUploadOpen(true);
    } else if (choice.kind === "connection-unavailable") {
      toast({ title: DATA_SOURCES_TEXTS.connectionUnavailable, description: DATA_SOURCES_TEXTS.connectionUnavailableText, variant: "destructive" });
    } else {
      setRegenerating(source);
    }
  };

  const replaceRow = (record: DataSourceRecord) => setRows((current) => current.map((row) => (row.id === record.id ? { ...row, ...record } : row)));
  const openUpload = (record: DataSourceRecord | null) => {
    setReplacing(record);
    setUploadOpen(true);
  };
  const openReport = (record: DataSourceRecord | null) => {
    setReportSource(record);
    setReportOpening((n) => n + 1);
    setReportOpen(true);
  };
  const pageIds = rows.map((row) => row.id);
  const selectedOnPage = pageIds.filter((id) => selected.has(id)).length;
  const allState = pageIds.length > 0 && selectedOnPage === pageIds.length ? true : selectedOnPage > 0 ? "indeterminate" : false;
  const showPagination = pagination.total > pageSize || page > 1;

  return (
    <main className="data-sources-page" data-testid="data-sources-page">
      <header>
        <Button variant="ghost" onClick={() => navigate("/dashboard")}>
          {DATA_SOURCES_TEXTS.back}
        </Button>
        <h1>{DATA_SOURCES_TEXTS.title}</h1>
        <Input
          data-testid="ds-search"
          aria-label={DATA_SOURCES_TEXTS.search}
          placeholder={DATA_SOURCES_TEXTS.search}
          value={searchInput}
          onChange={(e) => setSearchInput(e.target.value)}
        />
        <Button variant="outline" aria-label={DATA_SOURCES_TEXTS.refresh} onClick={() => void load()}>
          {loading ? <Spinner size="xs" /> : "\u21bb"}
        </Button>
        <Button variant="outline" data-testid="ds-page-upload" onClick={() => openUpload(null)}>
          {DATA_SOURCES_TEXTS.upload}
        </Button>
        <Button data-testid="ds-page-create-report" onClick={() => openReport(null)}>
          {DATA_SOURCES_TEXTS.createReport}
        </Button>
      </header>

      {selected.size > 0 ? (
        <div data-testid="ds-bulk-bar">
          <span>{selected.size} selected</span>
          <Button variant="ghost" data-testid="ds-bulk-clear" onClick={() => setSelected(new Set())}>
            Clear
          </Button>
          <Button variant="destructive" data-testid="ds-bulk-delete" onClick={() => setBulkOpen(true)}>
            Delete selected
          </Button>
        </div>
      ) : null}

      {!loading && rows.length === 0 ? (
        search ? (
          <p>{DATA_SOURCES_TEXTS.noMatch(search)}</p>
        ) : (
          <section>
            <h2>{DATA_SOURCES_TEXTS.emptyTitle}</h2>
            <p>{DATA_SOURCES_TEXTS.emptyText}</p>
            <Button onClick={() => setNewOpen(true)}>{DATA_SOURCES_TEXTS.createFirst}</Button>
          </section>
        )
      ) : (
        <Table>
          <thead>
            <tr>
              <th>
                <Checkbox
                  data-testid="ds-select-all"
                  aria-label="Select all on this page"
                  checked={allState}
                  onCheckedChange={(on) =>
                    setSelected((current) => new Set(on === true ? [...current, ...pageIds] : [...current].filter((id) => !pageIds.includes(id))))
                  }
                />
              </th>
              <th>Name</th>
              <th>Type</th>
              <th>Database / Collection</th>
              <th>Last generated</th>
              <th>Updated</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {loading && rows.length === 0
              ? Array.from({ length: 8 }, (_, index) => (
                  <tr key={index} aria-hidden="true" data-testid="ds-placeholder-row">
                    <td colSpan={7} />
                  </tr>
                ))
              : rows.map((source) => {
                  const badge = BADGES[source.status] ?? BADGES.stale;
                  const isBusy = busy.has(source.id);
                  return (
                    <tr key={source.id} data-testid={`ds-row-${source.id}`} style={isBusy ? { opacity: 0.5 } : undefined}>
                      <td>
                        <Checkbox
                          data-testid={`ds-select-${source.id}`}
                          aria-label={`Select ${source.name}`}
                          checked={selected.has(source.id)}
                          onCheckedChange={(on) => setSelected((current) => withOrWithout(current, source.id, on === true))}
                        />
                      </td>
                      <td>
                        <span>{source.name}</span>{" "}
                        <Badge variant={badge.variant} data-testid={`ds-status-${source.id}`}>
                          {source.status === "generating" ? <Spinner size="xs" /> : null}
                          {badge.text}
                        </Badge>
                        {source.description ? <div>{source.description}</div> : null}
                        {source.status === "error" ? (
                          <div>{source.source_type === "upload" ? DATA_SOURCES_TEXTS.uploadError : DATA_SOURCES_TEXTS.otherError}</div>
                        ) : null}
                      </td>
                      <td>{capitalised(source.source_type)}</td>
                      <td>{originText(source)}</td>
                      <td>{relativeTime(source.last_generated_at)}</td>
                      <td>{relativeTime(source.updated_at)}</td>
                      <td>
                        <DropdownMenu>
                          <DropdownMenuTrigger asChild disabled={isBusy}>
                            <Button variant="ghost" size="icon" data-testid={`ds-row-actions-${source.id}`} aria-label={`Actions for ${source.name}`}>
                              {"\u22ef"}
                            </Button>
                          </DropdownMenuTrigger>
                          <DropdownMenuContent>
                            {source.status === "ready" ? (
                              <DropdownMenuItem data-testid={`ds-use-in-report-${source.id}`} onSelect={() => openReport(source)}>
                                Use in new report
                              </DropdownMenuItem>
                            ) : null}
                            <DropdownMenuItem onSelect={() => setEditing(source)}>Edit details</DropdownMenuItem>
                            <DropdownMenuItem disabled={source.status === "generating"} onSelect={() => regenerate(source)}>
                              Regenerate
                            </DropdownMenuItem>
                            <DropdownMenuItem onSelect={() => void duplicate(source)}>Duplicate</DropdownMenuItem>
                            <DropdownMenuItem data-testid={`ds-row-delete-${source.id}`} onSelect={() => openDelete(source)}>
                              Delete
                            </DropdownMenuItem>
                          </DropdownMenuContent>
                        </DropdownMenu>
                      </td>
                    </tr>
                  );
                })}
          </tbody>
        </Table>
      )}

      {showPagination ? (
        <PaginationControl
          label="Data source pagination"
          pageSizeLabel="Data sources per page"
          currentPage={page}
          pageSize={pageSize}
          hasNextPage={pagination.hasNext}
          isLoading={loading}
          onPageChange={(next) => setPage(next)}
          onPageSizeChange={(size) => {
            setPageSize(size);
            setPage(1);
          }}
          renderInfo={() => paginationText(page, pageSize, rows.length, pagination.total)}
          onJumpToStart={() => setPage(1)}
          onJumpToEnd={() => setPage(Math.max(1, pagination.pages))}
          isAtEnd={page >= pagination.pages}
        />
      ) : null}

      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title={DATA_SOURCES_TEXTS.deleteTitle}
        description={
          attached === null ? (
            DATA_SOURCES_TEXTS.checking
          ) : attached.length > 0 ? (
            <>
              {DATA_SOURCES_TEXTS.attached(attached.length)}
              <ul>
                {attached.map((report) => (
                  <li key={report.id}>{report.name}</li>
                ))}
              </ul>
            </>
          ) : (
            DATA_SOURCES_TEXTS.deleteText
          )
        }
        actionLabel="Delete"
        busy={attached === null || attached.length > 0}
        busyLabel="Delete"
        onConfirm={() => void confirmDelete()}
      />
      <ConfirmDialog
        open={bulkOpen}
        onOpenChange={(open) => !bulkBusy && setBulkOpen(open)}
        title={DATA_SOURCES_TEXTS.bulkTitle(selected.size)}
        description={
          <>
            {DATA_SOURCES_TEXTS.bulkTextStart}
            <strong>{DATA_SOURCES_TEXTS.bulkSkipped}</strong>
            {DATA_SOURCES_TEXTS.bulkTextEnd}
          </>
        }
        actionLabel={`Delete ${selected.size}`}
        busy={bulkBusy}
        busyLabel="Deleting…"
        onConfirm={() => void confirmBulk()}
      />
      <DataSourceEditorDialog
        key={editing?.id ?? "closed"}
        source={editing}
        onOpenChange={(open) => !open && setEditing(null)}
        onSaved={replaceRow}
        onUpdateFile={(record) => {
          setEditing(null);
          openUpload(record);
        }}
      />
      <UploadDataSourceDialog
        open={uploadOpen}
        onOpenChange={setUploadOpen}
        replacing={replacing}
        onStarted={reloadSoon}
        onCompleted={(record) => {
          if (replacing) {
            replaceRow(record);
            toast({ title: DATA_SOURCES_TEXTS.datasetUpdated });
          }
        }}
      />
      <NewDataSourceDialog open={newOpen} onOpenChange={setNewOpen} onUpload={() => openUpload(null)} onStarted={reloadSoon} />
      {regenerating ? (
        <DataSourceWizardFlow
          open
          onOpenChange={(open) => !open && setRegenerating(null)}
          {...regenerationOf(regenerating)}
          initialName={regenerating.name}
          existingDataSourceId={regenerating.id}
          onCompleted={reloadSoon}
        />
      ) : null}
      <CreateReportDialog key={reportOpening} open={reportOpen} onOpenChange={setReportOpen} initialSource={reportSource} />
    </main>
  );
}

export default WithAuth(DataSources);
