import type { ReactNode } from "react";
import { freeLayoutBottomPx } from "../layout/canvasLayout.ts";
import type { CanvasLayoutV2, ReportBlock } from "../layout/reportDocument.ts";

// Free placement is switched off in this build: blocks saved with a pixel box
// are drawn where they were saved, over the grid, and cannot be moved.
export const FREE_PLACEMENT_ENABLED = false;

export function FreeCanvasLayer({ blocks, layout, editable, renderBlock }: { blocks: readonly ReportBlock[]; layout: CanvasLayoutV2; editable: boolean; renderBlock: (block: ReportBlock) => ReactNode }) {
  const free = layout.blocks.filter((p) => p.mode === "free" && p.freePos);
  if (free.length === 0) return null;
  const byId = new Map(blocks.map((b) => [b.id, b]));
  const height = freeLayoutBottomPx(free) + (editable ? 80 : 8);
  return (
    <div className="rb-free-layer" style={{ position: "absolute", inset: 0, minHeight: height, pointerEvents: "none" }}>
      {free.map((placement) => {
        const block = byId.get(placement.i);
        const box = placement.freePos!;
        if (!block) return null;
        return (
          <div key={placement.i} className="rb-free-block" style={{ position: "absolute", left: box.x, top: box.y, width: box.w, height: box.h, zIndex: 20 + box.z, pointerEvents: "auto" }}>
            {renderBlock(block)}
          </div>
        );
      })}
    </div>
  );
}
