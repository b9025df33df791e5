// Pure placement rules of a report's blocks: pages, the current layout form and
// the migration of older ones, grid and pixel geometry, snapping and the
// read-only row flow. Nothing here touches the page.
import {
  CANVAS_COLS,
  CANVAS_MARGIN,
  CANVAS_ROW_HEIGHT,
  DEFAULT_REPORT_PAGE,
  DEFAULT_REPORT_PAGE_ID,
  UNTITLED_PAGE,
  defaultBlockSize,
  type BlockPlacement,
  type CanvasLayoutV2,
  type FreePosition,
  type ReportBlock,
  type ReportPage,
} from "./reportDocument.ts";

/** What a change on the canvas was, for the builder's layout telemetry. */
export type LayoutEventKind = "block_moved" | "block_resized" | "block_mode_changed";

type Plain = Record<string, unknown>;
const isPlain = (value: unknown): value is Plain => value !== null && typeof value === "object" && !Array.isArray(value);

/** Rounds Number(value) into [low, high]; the default when that is not finite (Number(null) is 0). */
export function clamp(value: unknown, low: number, high: number, fallback: number): number {
  const number = Math.round(Number(value));
  if (!Number.isFinite(number)) return fallback;
  return Math.min(high, Math.max(low, number));
}

// Pages

export function getReportPages(layout: unknown): ReportPage[] {
  const pages = isPlain(layout) ? layout.pages : undefined;
  if (!Array.isArray(pages)) return [DEFAULT_REPORT_PAGE];
  if (pages.length === 0) return [];
  const seen = new Set<string>();
  const kept: ReportPage[] = [];
  for (const entry of pages) {
    if (!isPlain(entry) || typeof entry.id !== "string" || entry.id.trim() === "" || seen.has(entry.id)) continue;
    seen.add(entry.id);
    const name = typeof entry.name === "string" && entry.name.trim() !== "" ? entry.name.trim() : UNTITLED_PAGE;
    kept.push({ id: entry.id, name });
  }
  return kept.length > 0 ? kept : [DEFAULT_REPORT_PAGE];
}

export function pageForVisualization(block: ReportBlock): string {
  return block.page_id ?? DEFAULT_REPORT_PAGE_ID;
}

export function blocksForPage(blocks: readonly ReportBlock[], pageId: string): ReportBlock[] {
  return blocks.filter((block) => pageForVisualization(block) === pageId);
}

export function layoutForPage(layout: CanvasLayoutV2, pageBlocks: readonly ReportBlock[]): CanvasLayoutV2 {
  const ids = new Set(pageBlocks.map((block) => block.id));
  return { ...layout, blocks: layout.blocks.filter((placement) => ids.has(placement.i)) };
}

export function mergePageLayout(full: CanvasLayoutV2, pageBlocks: readonly ReportBlock[], pageLayout: CanvasLayoutV2): CanvasLayoutV2 {
  const ids = new Set(pageBlocks.map((block) => block.id));
  return {
    ...full,
    blocks: [...full.blocks.filter((placement) => !ids.has(placement.i)), ...pageLayout.blocks.filter((placement) => ids.has(placement.i))],
  };
}

// Layout form

export function isCanvasLayoutV2(value: unknown): value is CanvasLayoutV2 {
  return isPlain(value) && value.v === 2;
}

export function emptyCanvasLayoutV2(): CanvasLayoutV2 {
  return { v: 2, mode: "grid", cols: CANVAS_COLS, rowHeight: CANVAS_ROW_HEIGHT, blocks: [] };
}

const finiteOr = (value: unknown, shape: (n: number) => number, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? shape(value) : fallback;

function normalizeFreePos(value: Plain): FreePosition {
  return {
    x: finiteOr(value.x, (n) => Math.max(0, n), 0),
    y: finiteOr(value.y, (n) => Math.max(0, n), 0),
    w: finiteOr(value.w, (n) => Math.max(24, n), 240),
    h: finiteOr(value.h, (n) => Math.max(24, n), 160),
    z: finiteOr(value.z, (n) => Math.max(0, Math.round(n)), 0),
  };
}

function normalizePlacement(entry: Plain & { i: string }): BlockPlacement {
  const w = clamp(entry.w, 1, CANVAS_COLS, 6);
  const h = clamp(entry.h, 1, 1000, 6);
  const placement: BlockPlacement = { i: entry.i, x: clamp(entry.x, 0, CANVAS_COLS - w, 0), y: clamp(entry.y, 0, 1_000_000, 0), w, h };
  if (entry.minW !== undefined) placement.minW = clamp(entry.minW, 1, w, 1);
  if (entry.minH !== undefined) placement.minH = clamp(entry.minH, 1, h, 1);
  if (entry.mode === "free" && isPlain(entry.freePos)) {
    placement.mode = "free";
    placement.freePos = normalizeFreePos(entry.freePos);
  } else if (entry.mode === "grid") placement.mode = "grid";
  return placement;
}

export function normalizeCanvasLayoutV2(layout: unknown): CanvasLayoutV2 {
  const source = isPlain(layout) ? layout : {};
  const placements = Array.isArray(source.blocks) ? source.blocks : [];
  const result: CanvasLayoutV2 = {
    ...emptyCanvasLayoutV2(),
    rowHeight: clamp(source.rowHeight, 8, 400, CANVAS_ROW_HEIGHT),
    blocks: placements.filter((entry): entry is Plain & { i: string } => isPlain(entry) && typeof entry.i === "string").map(normalizePlacement),
  };
  if (Array.isArray(source.pages)) result.pages = getReportPages(source);
  return result;
}

function gridCell(child: ReportBlock & { id: string }, x: number, y: number, w: number): BlockPlacement {
  const size = defaultBlockSize(child.type);
  return { i: child.id, x, y, w, h: 8, minW: size.minW, minH: size.minH };
}

/** Places a grid block's children from row top s; returns the placements and the next top. */
function placeGrid(grid: ReportBlock, top: number, out: BlockPlacement[]): number {
  const columns = clamp(grid.layout?.columns ?? 2, 1, CANVAS_COLS, 2);
  const width = Math.max(1, Math.floor(CANVAS_COLS / columns));
  let column = 0;
  let s = top;
  for (const child of grid.children ?? []) {
    if (!child.id) continue;
    if (child.type === "grid" && child.children) {
      if (column > 0) {
        s += 8;
        column = 0;
      }
      s = placeGrid(child, s, out);
      continue;
    }
    out.push(gridCell(child as ReportBlock & { id: string }, column * width, s, width));
    column += 1;
    if (column === columns) {
      column = 0;
      s += 8;
    }
  }
  if (column > 0) s += 8;
  return s;
}

/** Packs the blocks in order into rows of 12 columns; the old layout's own values are not used. */
export function migrateCanvasLayoutV1ToV2(_oldLayout: unknown, blocks: readonly ReportBlock[]): CanvasLayoutV2 {
  const placed: BlockPlacement[] = [];
  let x = 0;
  let y = 0;
  let rowHeight = 0;
  const closeRow = () => {
    if (x !== 0) {
      y += rowHeight;
      x = 0;
      rowHeight = 0;
    }
  };
  for (const block of blocks) {
    if (!block.id) continue;
    if (block.type === "grid" && block.children) {
      closeRow();
      y = placeGrid(block, y, placed);
      continue;
    }
    const size = defaultBlockSize(block.type);
    const width = Math.min(CANVAS_COLS, Math.max(1, size.w));
    if (x + width > CANVAS_COLS) closeRow();
    placed.push({ i: block.id, x, y, w: width, h: size.h, minW: size.minW, minH: size.minH });
    x += width;
    rowHeight = Math.max(rowHeight, size.h);
    if (x >= CANVAS_COLS) closeRow();
  }
  return { ...emptyCanvasLayoutV2(), blocks: placed };
}

export function nextSlotY(placements: readonly Partial<BlockPlacement>[]): number {
  return placements.reduce((bottom, placement) => Math.max(bottom, (placement.y ?? 0) + (placement.h ?? 1)), 0);
}

export function reconcileLayout(layout: Partial<CanvasLayoutV2> & { blocks?: BlockPlacement[] }, blocks: readonly ReportBlock[]): CanvasLayoutV2 {
  const ids = new Set(blocks.map((block) => block.id).filter((id): id is string => typeof id === "string"));
  const kept = new Map<string, BlockPlacement>();
  for (const placement of layout.blocks ?? []) if (ids.has(placement.i) && !kept.has(placement.i)) kept.set(placement.i, placement);
  const bottoms = new Map<string, number>();
  for (const block of blocks) {
    const placement = block.id ? kept.get(block.id) : undefined;
    if (!placement) continue;
    const page = pageForVisualization(block);
    bottoms.set(page, Math.max(bottoms.get(page) ?? 0, placement.y + placement.h));
  }
  const placements: BlockPlacement[] = [];
  const done = new Set<string>();
  for (const block of blocks) {
    if (!block.id || done.has(block.id)) continue;
    done.add(block.id);
    const existing = kept.get(block.id);
    if (existing) {
      placements.push(existing);
      continue;
    }
    const page = pageForVisualization(block);
    const size = defaultBlockSize(block.type);
    const y = bottoms.get(page) ?? 0;
    placements.push({ i: block.id, x: 0, y, w: size.w, h: size.h, minW: size.minW, minH: size.minH });
    bottoms.set(page, y + size.h);
  }
  return { ...emptyCanvasLayoutV2(), ...layout, cols: layout.cols ?? CANVAS_COLS, rowHeight: layout.rowHeight ?? CANVAS_ROW_HEIGHT, blocks: placements } as CanvasLayoutV2;
}

/** Adds a block under every placement of every page; page-aware adds use reconcileLayout. */
export function appendBlockToLayout(layout: CanvasLayoutV2, id: string, type: string): CanvasLayoutV2 {
  const size = defaultBlockSize(type);
  return { ...layout, blocks: [...layout.blocks, { i: id, x: 0, y: nextSlotY(layout.blocks), w: size.w, h: size.h, minW: size.minW, minH: size.minH }] };
}

export function flattenGridBlocks(blocks: readonly ReportBlock[], page?: string): ReportBlock[] {
  const flat: ReportBlock[] = [];
  for (const block of blocks) {
    if (block.type === "grid" && block.children) {
      flat.push(...flattenGridBlocks(block.children, block.page_id ?? page));
      continue;
    }
    if (!block.id) continue;
    flat.push(block.page_id === undefined && page !== undefined ? { ...block, page_id: page } : block);
  }
  return flat;
}

export function buildGridModel(blocks: readonly ReportBlock[], storedLayout: unknown): { blocks: ReportBlock[]; layout: CanvasLayoutV2 } {
  const resolved = getReportPages(storedLayout);
  const synthesised = resolved.length === 0 && blocks.length > 0 ? [DEFAULT_REPORT_PAGE] : null;
  const pages = synthesised ?? resolved;
  const known = new Set(pages.map((page) => page.id));
  const first = pages[0]?.id;
  const onKnownPage = (block: ReportBlock): ReportBlock =>
    first !== undefined && !known.has(pageForVisualization(block)) ? { ...block, page_id: first } : block;
  const moved = flattenGridBlocks(blocks).map(onKnownPage);

  if (isCanvasLayoutV2(storedLayout)) {
    const normalized = normalizeCanvasLayoutV2(storedLayout);
    if (synthesised) normalized.pages = synthesised;
    return { blocks: moved, layout: reconcileLayout(normalized, moved) };
  }
  const unflattened = blocks.map(onKnownPage);
  const layout = emptyCanvasLayoutV2();
  for (const page of pages) layout.blocks.push(...migrateCanvasLayoutV1ToV2(storedLayout, blocksForPage(unflattened, page.id)).blocks);
  if (isPlain(storedLayout) && Array.isArray(storedLayout.pages)) layout.pages = pages;
  return { blocks: moved, layout };
}

// Geometry

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Guide {
  orientation: "v" | "h";
  pos: number;
}

export function gridColWidthPx(width: number, cols = CANVAS_COLS, margin = CANVAS_MARGIN): number {
  if (cols === 0) return 0;
  return Math.max(0, width - margin * (cols - 1)) / cols;
}

export function gridCellToPx(cell: Box, width: number, rowHeight = CANVAS_ROW_HEIGHT, cols = CANVAS_COLS, margin = CANVAS_MARGIN): FreePosition {
  const column = gridColWidthPx(width, cols, margin);
  return {
    x: Math.round(cell.x * (column + margin)),
    y: Math.round(cell.y * (rowHeight + margin)),
    w: Math.round(cell.w * column + Math.max(0, cell.w - 1) * margin),
    h: Math.round(cell.h * rowHeight + Math.max(0, cell.h - 1) * margin),
    z: 0,
  };
}

export function freePxToGridCell(
  px: Box,
  width: number,
  rowHeight = CANVAS_ROW_HEIGHT,
  options: { cols?: number; margin?: number; minW?: number; minH?: number } = {},
): Box {
  const cols = options.cols ?? CANVAS_COLS;
  const margin = options.margin ?? CANVAS_MARGIN;
  const minW = Math.max(1, options.minW ?? 1);
  const minH = Math.max(1, options.minH ?? 1);
  const pitch = gridColWidthPx(width, cols, margin) + margin;
  const rowPitch = rowHeight + margin;
  const w = clamp((px.w + margin) / pitch, minW, cols, minW);
  const h = clamp((px.h + margin) / rowPitch, minH, 1000, minH);
  return { x: clamp(px.x / pitch, 0, cols - w, 0), y: clamp(px.y / rowPitch, 0, 1_000_000, 0), w, h };
}

function verticalCandidates(others: readonly Box[], width: number): number[] {
  return [width / 2, ...others.flatMap((o) => [o.x, o.x + o.w / 2, o.x + o.w])];
}

function horizontalCandidates(others: readonly Box[]): number[] {
  return others.flatMap((o) => [o.y, o.y + o.h / 2, o.y + o.h]);
}

/** The nearest candidate to any of the points within the threshold; the first found wins a tie. */
function nearest(points: readonly number[], candidates: readonly number[], threshold: number): { point: number; candidate: number } | null {
  let best: { point: number; candidate: number; distance: number } | null = null;
  for (const point of points) {
    for (const candidate of candidates) {
      const distance = Math.abs(candidate - point);
      if (distance <= threshold && (best === null || distance < best.distance)) best = { point, candidate, distance };
    }
  }
  return best;
}

export function computeAlignment(box: Box, others: readonly Box[], width: number, threshold = 8): { box: Box; guides: Guide[] } {
  const moved = { ...box };
  const guides: Guide[] = [];
  const v = nearest([box.x, box.x + box.w / 2, box.x + box.w], verticalCandidates(others, width), threshold);
  if (v) {
    moved.x = Math.round(box.x + v.candidate - v.point);
    guides.push({ orientation: "v", pos: v.candidate });
  }
  const h = nearest([box.y, box.y + box.h / 2, box.y + box.h], horizontalCandidates(others), threshold);
  if (h) {
    moved.y = Math.round(box.y + h.candidate - h.point);
    guides.push({ orientation: "h", pos: h.candidate });
  }
  return { box: moved, guides };
}

export function computeResizeSnap(
  box: Box,
  handle: string,
  others: readonly Box[],
  width: number,
  threshold = 8,
  minimumSize = 1,
): { box: Box; guides: Guide[] } {
  const name = handle.toLowerCase();
  let { x, y, w, h } = box;
  const guides: Guide[] = [];
  const vertical = verticalCandidates(others, width);
  const horizontal = horizontalCandidates(others);
  if (name.includes("right")) {
    const snap = nearest([x + w], vertical, threshold);
    if (snap && snap.candidate - x >= minimumSize) {
      w = snap.candidate - x;
      guides.push({ orientation: "v", pos: snap.candidate });
    }
  }
  if (name.includes("left")) {
    const snap = nearest([x], vertical, threshold);
    if (snap && x + w - snap.candidate >= minimumSize) {
      w = x + w - snap.candidate;
      x = snap.candidate;
      guides.push({ orientation: "v", pos: snap.candidate });
    }
  }
  if (name.includes("bottom")) {
    const snap = nearest([y + h], horizontal, threshold);
    if (snap && snap.candidate - y >= minimumSize) {
      h = snap.candidate - y;
      guides.push({ orientation: "h", pos: snap.candidate });
    }
  }
  if (name.includes("top")) {
    const snap = nearest([y], horizontal, threshold);
    if (snap && y + h - snap.candidate >= minimumSize) {
      h = y + h - snap.candidate;
      y = snap.candidate;
      guides.push({ orientation: "h", pos: snap.candidate });
    }
  }
  return { box: { x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h) }, guides };
}

export function canEditFreeBlock(editable: boolean, freeFormEnabled: boolean): boolean {
  return editable && freeFormEnabled;
}

export function freeLayoutBottomPx(placements: readonly BlockPlacement[]): number {
  return placements.reduce((bottom, p) => (p.mode === "free" && p.freePos ? Math.max(bottom, p.freePos.y + p.freePos.h) : bottom), 0);
}

export function resolveEffectiveDataSourceId(block: ReportBlock, attachments: readonly { id: string }[], fallback: string | null): string | null {
  const own = block.data_source_id;
  return own !== undefined && attachments.some((attachment) => attachment.id === own) ? own : fallback;
}

// Read-only row flow

export interface PreviewCell {
  block: ReportBlock;
  column: number;
  span: number;
}

export function buildPreviewRows(pageBlocks: readonly ReportBlock[], layout?: Partial<CanvasLayoutV2> | null): PreviewCell[][] {
  const cols = Math.max(1, Math.floor(layout?.cols ?? CANVAS_COLS));
  const rowHeight = Math.max(1, layout?.rowHeight || CANVAS_ROW_HEIGHT);
  const entries = pageBlocks.map((block, index) => {
    const placement = layout?.blocks?.find((p) => p.i === block.id);
    const free = placement?.mode === "free";
    const y = free
      ? (placement?.freePos?.y ?? placement?.y ?? index) / rowHeight
      : placement
        ? placement.y
        : Number.MAX_SAFE_INTEGER;
    const x = free ? 0 : (placement?.x ?? 0);
    return { block, index, placement, free, y, x };
  });
  entries.sort((a, b) => a.y - b.y || a.x - b.x || a.index - b.index);

  const rows: PreviewCell[][] = [];
  let row: { y: number; used: Set<number>; cells: PreviewCell[] } | null = null;
  let breakAfter = false;
  for (const entry of entries) {
    const whole = entry.free || !entry.placement;
    const span = whole ? cols : Math.min(cols, Math.max(1, Math.floor(entry.placement!.w) || cols));
    const column = whole ? 1 : Math.min(cols - span + 1, Math.max(1, Math.floor(entry.x) + 1));
    const wanted = Array.from({ length: span }, (_, k) => column + k);
    if (!row || breakAfter || whole || entry.y !== row.y || wanted.some((c) => row!.used.has(c))) {
      row = { y: entry.y, used: new Set(), cells: [] };
      rows.push(row.cells);
    }
    row.cells.push({ block: entry.block, column, span });
    for (const c of wanted) row.used.add(c);
    breakAfter = whole;
  }
  return rows;
}
