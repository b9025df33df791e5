// The report workspace page's state and actions: the list, the open report with
// its unsaved-changes guard, saving, deleting, sharing, creating, and the data
// source changes of single blocks. The view only selects from it and calls it.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ReportsApiService, QueryOptions } from "../reportsApi.ts";
import type { ShareCalls, ShareRequest, ShareService } from "../shareService.ts";
import { toast as showToast, type ToastOptions } from "../toast.tsx";
import { useReportBuilderStore, type ReportBuilderState } from "../builder/reportBuilderStore.ts";
import { logTelemetry } from "../builder/telemetry.ts";
import type { QueryResult } from "../blocks/blockTypes.ts";
import { emptyCanvasLayoutV2, getReportPages, reconcileLayout } from "../layout/canvasLayout.ts";
import type { AttachedDataSource, ReportBlock, ReportDocument } from "../layout/reportDocument.ts";
import {
  DEFAULT_PAGE_SIZE,
  WORKSPACE_LOGS as LOGS,
  WORKSPACE_TEXTS as TEXTS,
  canRefreshData,
  comparisonText,
  emptyPagination,
  findBlock,
  isAlreadyAttached,
  listOfReply,
  loadedComparisonText,
  mapBlock,
  markedPrimaryId,
  messageOf,
  reportErrorText,
  reportOfReply,
  toSavedVisualization,
  type ListPagination,
  type ReportListEntry,
} from "./workspaceModel.ts";

export type WorkspaceApi = Pick<
  ReportsApiService,
  "getMyReports" | "getReport" | "getReportById" | "updateReportConfiguration" | "deleteReport" | "createBlankReport" | "executeQuery" | "request"
>;

export type QuestionKind = "switch" | "leave";

/** The page's address bar: read the query, push or replace shallowly. */
export interface AddressBar {
  search(): string;
  push(url: string): void;
  replace(url: string): void;
}

export const windowAddress: AddressBar = {
  search: () => location.search,
  push: (url) => history.pushState(history.state, "", url),
  replace: (url) => history.replaceState(history.state, "", url),
};

export interface WorkspaceDeps {
  api: WorkspaceApi;
  shares: Pick<ShareService, "shareReport" | "getOrganizationMembers" | "loadReportShares" | "removeShare" | "getPublicShareStatus" | "togglePublicShare" | "updateSharePermission">;
  address?: AddressBar;
  toast?: (options: ToastOptions) => unknown;
  builder?: StoreApi<ReportBuilderState>;
}

export interface SavePayloadInput {
  visualizations: ReportBlock[];
  canvas_layout?: unknown;
  name?: string;
  description?: string;
}

export interface CreateReportInput {
  name: string;
  description?: string;
  dataSourceId?: string | null;
}

export interface DataSourcePickRequest {
  blockId: string;
  excludedIds: string[];
}

export interface RefreshDialogState {
  report: ReportDocument;
  targetDataSourceId: string | null;
}

export interface WorkspaceState {
  reports: ReportListEntry[];
  /** Reports that others shared with the user, with the share's rights. */
  sharedReports: ReportListEntry[];
  pagination: ListPagination;
  listLoading: boolean;
  selected: ReportListEntry | null;
  reportData: ReportDocument | null;
  mode: "builder" | "viewer";
  lastSavedAt: number | null;
  error: string | null;
  loadSequence: number;
  openReportId: string | null;
  openedFromList: boolean;
  baseline: string | null;
  question: QuestionKind | null;
  picker: DataSourcePickRequest | null;
  refreshDialog: RefreshDialogState | null;
  /** Bumped whenever the panel's attachments should be read again. */
  attachmentsRevision: number;
}

export interface WorkspaceActions {
  loadReports(page?: number, size?: number): Promise<void>;
  refreshReports(): Promise<void>;
  changePage(page: number): Promise<void>;
  changePageSize(size: number): Promise<void>;
  hasUnsavedChanges(): boolean;
  confirmDiscard(kind: QuestionKind): Promise<boolean>;
  answerQuestion(discard: boolean): void;
  openReport(entry: Pick<ReportListEntry, "_id" | "name" | "description"> | null, fromList?: boolean): Promise<void>;
  followAddress(): Promise<void>;
  setMode(mode: "builder" | "viewer"): void;
  runQuery(blockId: string, sql: string, dataSourceId?: string | null, options?: QueryOptions): Promise<QueryResult>;
  saveReport(payload: SavePayloadInput): Promise<void>;
  saveReportDetails(details: { name: string; description: string }): Promise<void>;
  deleteReport(id: string): Promise<void>;
  shareReport(id: string, request: ShareRequest): Promise<ShareOutcome>;
  /** The share service the share dialog is handed: each call caught, with its own fallback text. */
  modalShareService: ModalShareService;
  createReport(input: CreateReportInput): Promise<string>;
  switchBlockDataSource(blockId: string, dataSourceId: string): Promise<void>;
  retryDataSource(dataSourceId: string): void;
  reattachDataSource(blockId: string): void;
  pickDataSource(dataSourceId: string, isPrimary: boolean): Promise<void>;
  closePicker(): void;
  reloadReport(id: string, options?: { light?: boolean }): Promise<void>;
  addCrossSourceTable(query: { duckdb_query: string; cross_source: true; data_source_aliases: string[] }): Promise<void>;
  canRefreshData(): boolean;
  openRefreshData(): Promise<void>;
  closeRefreshDialog(): void;
  clearError(): void;
}

export type ShareOutcome = { success: boolean; error?: string; [key: string]: unknown };

export type ModalShareService = ShareCalls;

export const SHARE_WRAPPER_TEXTS = {
  members: "Failed to load organization members",
  shares: "Failed to load report shares",
  remove: "Failed to remove share",
  publicStatus: "Failed to get public share status",
  toggle: "Failed to toggle public share",
  permission: "Failed to update share permission",
} as const;

export type ReportWorkspaceStore = StoreApi<WorkspaceState & WorkspaceActions>;


const addressFor = (id: string, fromList: boolean) => {
  const query = new URLSearchParams({ reportId: id, ...(fromList ? { fromList: "true" } : {}) });
  return `/?${query.toString()}`;
};

/** An entry with the name and description a reply carries, where it carries them. */
function withDetails<T extends { name?: string; description?: string }>(entry: T, details: { name?: string | undefined; description?: string | undefined }): T {
  return {
    ...entry,
    ...(details.name !== undefined ? { name: details.name } : {}),
    ...(details.description !== undefined ? { description: details.description } : {}),
  };
}

const keptDrawing = (report: ReportDocument): Pick<ReportDocument, "visualizations" | "canvas_layout"> => ({
  ...(report.visualizations ? { visualizations: report.visualizations } : {}),
  canvas_layout: report.canvas_layout,
});

const attachmentsOf = (report: ReportDocument | null): AttachedDataSource[] => (Array.isArray(report?.data_sources) ? report.data_sources : []);

export function createReportWorkspace(deps: WorkspaceDeps): ReportWorkspaceStore {
  const { api, shares } = deps;
  const address = deps.address ?? windowAddress;
  const toast = deps.toast ?? showToast;
  const builder = deps.builder ?? useReportBuilderStore;
  let pendingQuestion: { promise: Promise<boolean>; resolve: (discard: boolean) => void } | null = null;

  const draftText = () => {
    const { visualizations, canvasLayout } = builder.getState();
    return comparisonText(visualizations, canvasLayout);
  };

  const resetBuilder = () => {
    builder.setState({ visualizations: [], canvasLayout: null, loadedReportId: null, queryStatuses: {}, savedQuerySignatures: {}, past: [], future: [] });
    builder.getState().clearDataSourceRevisions();
  };

  return createStore<WorkspaceState & WorkspaceActions>()((set, get) => {
    const isOpen = (id: string) => get().openReportId === id;

    /** The saved body of the builder's blocks and layout, and the text they compare by. */
    const saveBody = (blocks: readonly ReportBlock[], layout: unknown) => {
      const primary = markedPrimaryId(attachmentsOf(get().reportData));
      return { visualizations: blocks.map((b) => toSavedVisualization(b, primary)), canvas_layout: layout ?? {} };
    };

    const afterSave = (id: string, blocks: ReportBlock[], layout: unknown, details: { name?: string | undefined; description?: string | undefined } = {}) => {
      if (!isOpen(id)) return;
      builder.getState().setSavedQuerySignatures(blocks);
      set((state) => ({
        baseline: comparisonText(blocks, layout),
        reportData: state.reportData ? withDetails({ ...state.reportData, visualizations: blocks, canvas_layout: layout ?? {} }, details) : state.reportData,
        selected: state.selected ? withDetails({ ...state.selected, visualizations: blocks }, details) : state.selected,
      }));
    };

    const leaveReport = () => {
      set((state) => ({
        openReportId: null,
        loadSequence: state.loadSequence + 1,
        selected: null,
        reportData: null,
        error: null,
        baseline: null,
        openedFromList: false,
        picker: null,
        refreshDialog: null,
        mode: "builder",
      }));
      resetBuilder();
    };

    // Logs the call and whether it worked, never the link, a token or a password.
    const wrapped = (name: string, fallback: string, work: () => Promise<ShareOutcome>): Promise<ShareOutcome> =>
      work()
        .then((outcome) => {
          if (outcome.success) return outcome;
          console.warn(`${LOGS.prefix}${name} failed:`, outcome.error || fallback);
          return { ...outcome, error: outcome.error || fallback };
        })
        .catch((error: unknown) => {
          console.error(`${LOGS.prefix}${name} failed:`, messageOf(error) || fallback);
          return { success: false, error: messageOf(error) || fallback };
        });
    const W = SHARE_WRAPPER_TEXTS;
    const modalShareService: ModalShareService = {
      shareReport: (reportId, request) => get().shareReport(reportId, request),
      getOrganizationMembers: (search = "", page = 1, limit = 50) =>
        wrapped("getOrganizationMembers", W.members, async () => {
          const outcome = await shares.getOrganizationMembers(search, page, limit);
          return { ...outcome, members: outcome.members ?? [], pagination: outcome.pagination ?? null };
        }),
      loadReportShares: (reportId) =>
        wrapped("loadReportShares", W.shares, async () => {
          const outcome = await shares.loadReportShares(reportId);
          return { ...outcome, shares: outcome.shares ?? [], data: outcome };
        }),
      removeShare: (reportId, shareId) => wrapped("removeShare", W.remove, () => shares.removeShare(reportId, shareId)),
      getPublicShareStatus: (reportId) =>
        wrapped("getPublicShareStatus", W.publicStatus, async () => {
          const outcome = await shares.getPublicShareStatus(reportId);
          return { ...outcome, data: outcome };
        }),
      togglePublicShare: (reportId, enabled, permission = "view", expiry, password) =>
        wrapped("togglePublicShare", W.toggle, () => shares.togglePublicShare(reportId, enabled, permission, expiry, password)),
      updateSharePermission: (reportId, shareId, permission) =>
        wrapped("updateSharePermission", W.permission, () => shares.updateSharePermission(reportId, shareId, permission)),
    };

    return {
      reports: [],
      sharedReports: [],
      pagination: emptyPagination(),
      listLoading: false,
      selected: null,
      reportData: null,
      mode: "builder",
      lastSavedAt: null,
      error: null,
      loadSequence: 0,
      openReportId: null,
      openedFromList: false,
      baseline: null,
      question: null,
      picker: null,
      refreshDialog: null,
      attachmentsRevision: 0,
      modalShareService,

      async loadReports(page = 1, size = get().pagination.itemsPerPage || DEFAULT_PAGE_SIZE) {
        set({ listLoading: true });
        try {
          const { reports, shared, pagination } = listOfReply(await api.getMyReports(page, size), page, size);
          set({ reports, sharedReports: shared, pagination, listLoading: false });
        } catch (error) {
          console.error(LOGS.listFailed, error);
          set({ reports: [], sharedReports: [], pagination: emptyPagination(size), listLoading: false, error: reportErrorText(error, TEXTS.listFailed) });
        }
      },
      refreshReports: () => get().loadReports(get().pagination.currentPage, get().pagination.itemsPerPage),
      changePage: (page) => get().loadReports(page, get().pagination.itemsPerPage),
      changePageSize: (size) => get().loadReports(1, size),

      hasUnsavedChanges() {
        const { openReportId, baseline } = get();
        if (!openReportId || baseline === null) return false;
        if (builder.getState().loadedReportId !== openReportId) return false;
        return draftText() !== baseline;
      },

      confirmDiscard(kind) {
        if (pendingQuestion) return pendingQuestion.promise;
        let resolve!: (discard: boolean) => void;
        const promise = new Promise<boolean>((done) => (resolve = done));
        pendingQuestion = { promise, resolve };
        set({ question: kind });
        return promise;
      },

      answerQuestion(discard) {
        const open = pendingQuestion;
        pendingQuestion = null;
        set({ question: null });
        open?.resolve(discard);
      },

      async openReport(entry, fromList = false) {
        const state = get();
        if (!entry) {
          if (state.openReportId && get().hasUnsavedChanges() && !(await get().confirmDiscard("leave"))) return;
          leaveReport();
          address.push("/");
          return;
        }
        if (state.openReportId === entry._id && state.reportData) return;
        if (state.openReportId && state.openReportId !== entry._id && get().hasUnsavedChanges()) {
          if (!(await get().confirmDiscard("switch"))) {
            const open = get().openReportId;
            if (open) address.replace(addressFor(open, get().openedFromList));
            return;
          }
        }
        const sequence = get().loadSequence + 1;
        const id = entry._id;
        set({ loadSequence: sequence, openReportId: id, openedFromList: fromList, selected: { ...entry }, reportData: null, error: null, baseline: null, mode: "builder", picker: null, refreshDialog: null });
        const target = addressFor(id, fromList);
        if (`/${address.search()}` !== target) address.push(target);
        resetBuilder();
        try {
          const reply = await api.getReport(id);
          if (get().loadSequence !== sequence) return;
          const report = reportOfReply(reply);
          set((current) => ({
            reportData: report,
            baseline: loadedComparisonText(report),
            selected: current.selected ? withDetails(current.selected, { name: report.name, description: report.description }) : current.selected,
          }));
        } catch (error) {
          if (get().loadSequence !== sequence) return;
          console.error(LOGS.openFailed, error);
          set({ error: reportErrorText(error, TEXTS.openFailed) });
        }
      },

      async followAddress() {
        const query = new URLSearchParams(address.search());
        const id = query.get("reportId");
        const { openReportId } = get();
        if (id && id !== openReportId) {
          const entry = [...get().reports, ...get().sharedReports].find((r) => r._id === id) ?? { _id: id, name: TEXTS.fallbackName };
          await get().openReport(entry, query.get("fromList") === "true");
        } else if (!id && openReportId) {
          if (get().hasUnsavedChanges() && !(await get().confirmDiscard("leave"))) {
            address.replace(addressFor(openReportId, get().openedFromList));
            return;
          }
          leaveReport();
        }
      },

      setMode: (mode) => set({ mode }),

      async runQuery(blockId, sql, dataSourceId, options = {}) {
        const reportId = get().openReportId;
        if (!reportId) throw new Error(TEXTS.noReportSelected);
        try {
          const reply = (await api.executeQuery(reportId, sql, blockId, dataSourceId ?? undefined, options)) as Record<string, unknown>;
          if (reply.success === false) throw new Error(String(reply.error || reply.details || "Query failed"));
          return {
            columns: Array.isArray(reply.columns) ? (reply.columns as string[]) : [],
            data: Array.isArray(reply.data) ? (reply.data as unknown[][]) : [],
            rowCount: typeof reply.rowCount === "number" ? reply.rowCount : 0,
            executionTime: typeof reply.executionTime === "number" ? reply.executionTime : 0,
          };
        } catch (error) {
          console.error(LOGS.queryFailed, error);
          throw error;
        }
      },

      async saveReport(payload) {
        const id = get().openReportId;
        if (!id || !get().selected) {
          console.warn(LOGS.noSaveTarget);
          return;
        }
        const body = {
          ...saveBody(payload.visualizations, payload.canvas_layout),
          ...(payload.name !== undefined ? { name: payload.name } : {}),
          ...(payload.description !== undefined ? { description: payload.description } : {}),
        };
        try {
          await api.updateReportConfiguration(id, body);
          if (!isOpen(id)) return;
          afterSave(id, payload.visualizations, payload.canvas_layout, payload);
          set({ lastSavedAt: Date.now() });
          toast({ title: TEXTS.saved });
        } catch (error) {
          console.error(LOGS.saveFailed, error);
          const text = reportErrorText(error, TEXTS.saveFailed);
          if (isOpen(id)) set({ error: text });
          toast({ title: text, variant: "destructive" });
          throw error;
        }
      },

      async saveReportDetails({ name, description }) {
        const id = get().openReportId;
        if (!id) throw new Error(TEXTS.detailsNoReport);
        try {
          await api.updateReportConfiguration(id, { name, description });
        } catch (error) {
          throw new Error(reportErrorText(error, TEXTS.detailsFailed), { cause: error });
        }
        set((state) => ({
          selected: state.selected && isOpen(id) ? { ...state.selected, name, description } : state.selected,
          reportData: state.reportData && isOpen(id) ? { ...state.reportData, name, description } : state.reportData,
          reports: state.reports.map((r) => (r._id === id ? { ...r, name, description } : r)),
        }));
        toast({ title: TEXTS.detailsSaved });
      },

      async deleteReport(id) {
        try {
          await api.deleteReport(id);
        } catch (error) {
          console.error(LOGS.deleteFailed, error);
          set({ error: reportErrorText(error, TEXTS.deleteFailed) });
          return;
        }
        console.info(LOGS.deleted);
        if (isOpen(id)) {
          leaveReport();
          address.push("/");
        }
        await get().refreshReports();
      },

      async shareReport(id, request) {
        console.info(`${LOGS.prefix}Sharing report:`, { reportId: id, type: request.type });
        try {
          const outcome = await shares.shareReport(id, request);
          if (outcome.success) console.info(`${LOGS.prefix}Share successful:`, outcome.message ?? "");
          else console.warn(`${LOGS.prefix}Share failed:`, outcome.error ?? "");
          return outcome;
        } catch (error) {
          return { success: false, error: messageOf(error) || TEXTS.shareUnexpected };
        }
      },

      async createReport({ name, description, dataSourceId }) {
        const reply = (await api.createBlankReport(name.trim(), description?.trim() || undefined, dataSourceId || undefined)) as Record<string, unknown>;
        if (reply.success === false) throw new Error(typeof reply.error === "string" && reply.error ? reply.error : TEXTS.createFailed);
        const data = (reply.data ?? {}) as Record<string, unknown>;
        const id = data.id ?? data._id ?? reply.id;
        if (typeof id !== "string" || !id) throw new Error(TEXTS.noReportId);
        logTelemetry(dataSourceId ? "report.created_from_data_source" : "report.created_blank", { reportId: id, dataSourceId: dataSourceId ?? null });
        await get().loadReports(1, get().pagination.itemsPerPage);
        // The new report holds nothing yet, so opening it never asks.
        await get().openReport({ _id: id, name: name.trim(), ...(description?.trim() ? { description: description.trim() } : {}) }, true);
        return id;
      },

      async switchBlockDataSource(blockId, dataSourceId) {
        const reportId = get().openReportId;
        if (!reportId) return;
        const target = attachmentsOf(get().reportData).find((a) => a.id === dataSourceId);
        if (target?.status === "error") {
          toast({ title: TEXTS.targetInError, variant: "destructive" });
          return;
        }
        if (target?.status === "generating" || target?.status === "stale") toast({ title: TEXTS.targetNotReady(target.status) });

        const draft = builder.getState();
        const before = draft.visualizations;
        const previous = findBlock(before, blockId);
        if (!previous) return;
        const switched = (block: ReportBlock): ReportBlock => ({ ...block, data_source_id: dataSourceId, last_validated_revision: 0 });
        const changed = mapBlock(before, blockId, switched);
        builder.setState({ visualizations: changed });
        builder.getState().clearQueryStatus(blockId);
        logTelemetry("viz.data_source.switch", { reportId, vizId: blockId, previousDataSourceId: previous.data_source_id ?? null, newDataSourceId: dataSourceId });

        const savedBlocks = get().reportData?.visualizations ?? [];
        if (!findBlock(savedBlocks, blockId)) {
          toast({ title: TEXTS.draftSwitch });
          return;
        }
        const savedLayout = get().reportData?.canvas_layout ?? {};
        const nextSaved = mapBlock(savedBlocks, blockId, switched);
        try {
          await api.updateReportConfiguration(reportId, saveBody(nextSaved, savedLayout));
          if (!isOpen(reportId)) return;
          set((state) => ({
            reportData: state.reportData ? { ...state.reportData, visualizations: nextSaved } : state.reportData,
            baseline: loadedComparisonText({ visualizations: nextSaved, canvas_layout: savedLayout }),
          }));
          toast({ title: TEXTS.switched });
        } catch (error) {
          if (isOpen(reportId) && builder.getState().visualizations === changed) builder.setState({ visualizations: before });
          builder.getState().clearQueryStatus(blockId);
          toast({ title: reportErrorText(error, TEXTS.switchFailed), variant: "destructive" });
        }
      },

      retryDataSource(dataSourceId) {
        if (dataSourceId === "__legacy__" || !get().reportData) return;
        set((state) => ({ refreshDialog: { report: state.reportData!, targetDataSourceId: dataSourceId } }));
      },

      reattachDataSource(blockId) {
        const excludedIds = attachmentsOf(get().reportData).map((a) => a.id).filter((id) => id !== "__legacy__");
        set({ picker: { blockId, excludedIds } });
      },

      closePicker: () => set({ picker: null }),

      async pickDataSource(dataSourceId, isPrimary) {
        const picker = get().picker;
        const reportId = get().openReportId;
        if (!picker || !reportId) return;
        try {
          await api.request(`/reports/${encodeURIComponent(reportId)}/data-sources`, {
            method: "POST",
            body: JSON.stringify({ data_source_id: dataSourceId, is_primary: isPrimary }),
          });
        } catch (error) {
          if (!isAlreadyAttached(error)) {
            set({ picker: null });
            toast({ title: TEXTS.reattachFailed + messageOf(error), variant: "destructive" });
            return;
          }
        }
        set({ picker: null });
        await get().reloadReport(reportId, { light: true });
        await get().switchBlockDataSource(picker.blockId, dataSourceId);
      },

      async reloadReport(id, options = {}) {
        let report: ReportDocument;
        try {
          report = reportOfReply(await api.getReport(id));
        } catch (error) {
          console.error(LOGS.openFailed, error);
          return;
        }
        if (!isOpen(id)) return;
        if (options.light) {
          set((state) => ({
            reportData: state.reportData ? { ...report, ...keptDrawing(state.reportData) } : report,
            attachmentsRevision: state.attachmentsRevision + 1,
          }));
          return;
        }
        set((state) => ({ reportData: report, baseline: loadedComparisonText(report), attachmentsRevision: state.attachmentsRevision + 1 }));
      },

      async addCrossSourceTable(query) {
        const reportId = get().openReportId;
        const draft = builder.getState();
        const page = getReportPages(draft.canvasLayout).find((p) => p.id === draft.activePageId) ?? getReportPages(draft.canvasLayout)[0];
        if (!reportId || !page) {
          toast({ title: TEXTS.noPageForTable, variant: "destructive" });
          return;
        }
        const hadChanges = get().hasUnsavedChanges();
        const id = globalThis.crypto.randomUUID();
        draft.commitHistory();
        draft.addVisualization({ id, page_id: page.id, type: "table", title: TEXTS.crossSourceTitle, groupBy: [], metrics: [], layout: {}, description: "", ...query });
        if (hadChanges) {
          toast({ title: TEXTS.tableDrafted });
          return;
        }
        // The builder places the new block on the next render; save what it will hold.
        const { visualizations } = builder.getState();
        const layout = reconcileLayout(builder.getState().canvasLayout ?? emptyCanvasLayoutV2(), visualizations);
        builder.getState().setCanvasLayout(layout);
        try {
          await api.updateReportConfiguration(reportId, saveBody(visualizations, layout));
          afterSave(reportId, visualizations, layout);
          toast({ title: TEXTS.tableAdded });
        } catch (error) {
          if (isOpen(reportId)) builder.getState().deleteVisualization(id);
          toast({ title: reportErrorText(error, TEXTS.tableSaveFailed), variant: "destructive" });
        }
      },

      canRefreshData: () => canRefreshData(get().reportData),

      async openRefreshData() {
        const id = get().openReportId;
        if (!id) return;
        try {
          const report = reportOfReply(await api.getReportById(id));
          if (isOpen(id)) set({ refreshDialog: { report, targetDataSourceId: null } });
        } catch (error) {
          toast({ title: TEXTS.contextFailed + messageOf(error), variant: "destructive" });
        }
      },

      closeRefreshDialog: () => set({ refreshDialog: null }),
      clearError: () => set({ error: null }),
    };
  });
}
