import { useEffect, useMemo, useState } from "react";
import { useStore } from "zustand";
import { useReportBuilderStore } from "../builder/reportBuilderStore.ts";
import { reportsApi } from "../reportsApi.ts";
import { REPORT_MESSAGES } from "../../../app/shared/reports/reportMessages.ts";
import { postToTrustedParent } from "../trustedParents.ts";
import { ShareService } from "../shareService.ts";
import { createReportWorkspace, type ReportWorkspaceStore, type WorkspaceActions, type WorkspaceState } from "./reportWorkspaceStore.ts";
import { DEFAULT_PAGE_SIZE } from "./workspaceModel.ts";

let pageWorkspace: ReportWorkspaceStore | null = null;

/** The page's one workspace store over the page's reports client. */
export function reportWorkspace(): ReportWorkspaceStore {
  pageWorkspace ??= createReportWorkspace({ api: reportsApi, shares: new ShareService(reportsApi) });
  return pageWorkspace;
}

/** Whether the open report differs from what was last loaded or saved, kept current as either side changes. */
function useUnsavedChanges(store: ReportWorkspaceStore): boolean {
  const baseline = useStore(store, (s) => s.baseline);
  const openId = useStore(store, (s) => s.openReportId);
  const blocks = useReportBuilderStore((s) => s.visualizations);
  const layout = useReportBuilderStore((s) => s.canvasLayout);
  const loaded = useReportBuilderStore((s) => s.loadedReportId);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the rule reads these through the stores
  return useMemo(() => store.getState().hasUnsavedChanges(), [store, baseline, openId, blocks, layout, loaded]);
}

/** The browser's leave prompt, armed only while there are unsaved changes. */
function useLeavePrompt(armed: boolean) {
  useEffect(() => {
    if (!armed) return;
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    return () => window.removeEventListener("beforeunload", onBeforeUnload);
  }, [armed]);
}

/** The report tab around this page hears whether there is unsaved work, so closing it can ask. */
function useUnsavedToParent(unsaved: boolean) {
  useEffect(() => postToTrustedParent({ type: REPORT_MESSAGES.unsavedChanges, unsaved }), [unsaved]);
}

/** The workspace for the page: the list loads once credentials are there, and the address is followed. */
export function useReportWorkspace(configured: boolean): WorkspaceState & WorkspaceActions & { unsaved: boolean } {
  const [store] = useState(reportWorkspace);
  const state = useStore(store);
  const unsaved = useUnsavedChanges(store);
  useLeavePrompt(unsaved);
  useUnsavedToParent(unsaved);

  useEffect(() => {
    if (!configured) return;
    void store.getState().loadReports(1, DEFAULT_PAGE_SIZE);
    void store.getState().followAddress();
    const onPop = () => void store.getState().followAddress();
    window.addEventListener("popstate", onPop);
    return () => window.removeEventListener("popstate", onPop);
  }, [configured, store]);

  return { ...state, unsaved };
}
