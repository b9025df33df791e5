import { buildGridModel } from "../layout/canvasLayout.ts";
import type { ReportBlock } from "../layout/reportDocument.ts";
import { useReportBuilderStore } from "./reportBuilderStore.ts";

/** Puts a stored report into the draft store, unless the store already holds it (its draft wins). */
export function loadReportIntoStore(reportId: string, blocks: readonly ReportBlock[], layout: unknown): void {
  if (useReportBuilderStore.getState().loadedReportId === reportId) return;
  const model = buildGridModel(blocks, layout);
  const state = useReportBuilderStore.getState();
  state.setVisualizations(model.blocks);
  state.setSavedQuerySignatures(model.blocks);
  state.setCanvasLayout(model.layout);
  useReportBuilderStore.setState({ queryStatuses: {} });
  state.setLoadedReportId(reportId);
  state.resetHistory();
}
