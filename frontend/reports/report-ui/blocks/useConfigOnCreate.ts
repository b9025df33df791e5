import { useEffect } from "react";
import type { ReportBlock } from "../layout/reportDocument.ts";

/** Opens a new chart's or KPI's settings once, then drops the flag from its formatting. */
export function useConfigOnCreate(block: ReportBlock, editable: boolean, open: () => void, onConfigChange?: (changes: Partial<ReportBlock>) => void) {
  const pending = editable && block.formatting?.showConfigOnCreate === true;
  useEffect(() => {
    if (!pending) return;
    open();
    const formatting = { ...block.formatting };
    delete formatting.showConfigOnCreate;
    onConfigChange?.({ formatting });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, when the flag is seen
  }, [pending]);
}
