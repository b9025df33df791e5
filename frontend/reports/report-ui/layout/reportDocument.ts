// The report document as the cloud service keeps it: blocks, pages, the canvas
// layout and the attached data sources, with the catalogue the builder offers.
export const VISUALIZATION_TYPES = ["table", "bar", "line", "pie", "doughnut", "text", "kpi", "image", "grid"] as const;
export type VisualizationType = (typeof VISUALIZATION_TYPES)[number];

export const LEGACY_REVISION_KEY = "__legacy__";
export const DEFAULT_REPORT_PAGE_ID = "page-1";
export const DEFAULT_REPORT_PAGE: ReportPage = { id: DEFAULT_REPORT_PAGE_ID, name: "Overview" };
export const UNTITLED_PAGE = "Untitled page";

export const CANVAS_COLS = 12;
export const CANVAS_ROW_HEIGHT = 32;
export const CANVAS_MARGIN = 12;
export const CANVAS_SOFT_BLOCK_CAP = 50;

export interface ReportPage {
  id: string;
  name: string;
}

export interface FreePosition {
  x: number;
  y: number;
  w: number;
  h: number;
  z: number;
}

export interface BlockPlacement {
  i: string;
  x: number;
  y: number;
  w: number;
  h: number;
  minW?: number;
  minH?: number;
  mode?: "grid" | "free";
  freePos?: FreePosition;
}

export interface CanvasLayoutV2 {
  v: 2;
  mode: "grid";
  cols: number;
  rowHeight: number;
  blocks: BlockPlacement[];
  pages?: ReportPage[];
}

export interface ReportBlock {
  id?: string;
  page_id?: string;
  type: string;
  title?: string;
  description?: string;
  duckdb_query?: string;
  data_source_id?: string;
  cross_source?: boolean;
  data_source_aliases?: string[];
  last_validated_revision?: number;
  formatting?: Record<string, unknown>;
  filters?: unknown;
  layout?: { columns?: number } & Record<string, unknown>;
  groupBy?: unknown[];
  metrics?: unknown[];
  children?: ReportBlock[];
}

export type DataSourceStatus = "ready" | "generating" | "stale" | "error";

export interface AttachedDataSource {
  id: string;
  name?: string;
  alias?: string;
  is_primary?: boolean;
  status?: DataSourceStatus;
  source_type?: string;
  connection_id?: string;
  collection_name?: string;
  query_metadata?: unknown;
  dataframe_schema?: { columns: { name: string; type: string }[] };
  last_error?: string | null;
  created_at?: string;
  updated_at?: string;
  read_only?: boolean;
}

export interface ReportDocument {
  _id?: string;
  id?: string;
  name?: string;
  title?: string;
  description?: string;
  visualizations?: ReportBlock[];
  canvas_layout?: unknown;
  data_sources?: AttachedDataSource[];
  dataframe_schema?: { columns: { name: string; type: string }[] };
  connection_id?: string;
  query_metadata?: unknown;
}

export interface BlockCatalogueEntry {
  type: VisualizationType;
  label: string;
  description: string;
}

export const BLOCK_TYPES: readonly BlockCatalogueEntry[] = [
  { type: "table", label: "Table", description: "Display data in a tabular format" },
  { type: "bar", label: "Bar Chart", description: "Visualize data with bars" },
  { type: "line", label: "Line Chart", description: "Show trends over time" },
  { type: "pie", label: "Pie Chart", description: "Display proportions" },
  { type: "doughnut", label: "Doughnut Chart", description: "Hollow pie chart" },
  { type: "kpi", label: "KPI", description: "Single metric display" },
  { type: "text", label: "Text", description: "Add descriptions or notes" },
  { type: "image", label: "Image", description: "Insert an image" },
];

export const DEFAULT_QUERIES = {
  table: "SELECT * FROM {{DATASET}} LIMIT 100",
  chart: "SELECT column_name, COUNT(*) as count FROM {{DATASET}} GROUP BY column_name LIMIT 10",
  kpi: "SELECT COUNT(*) as total FROM {{DATASET}}",
} as const;

export const GRID_LAYOUTS = [
  { id: "single", label: "Single Block", columns: 1 },
  { id: "two-col", label: "2 Columns", columns: 2 },
  { id: "three-col", label: "3 Columns", columns: 3 },
] as const;

export interface BlockSize {
  w: number;
  h: number;
  minW: number;
  minH: number;
}

export const DEFAULT_BLOCK_SIZE: Readonly<Record<string, BlockSize>> = {
  kpi: { w: 3, h: 3, minW: 2, minH: 2 },
  bar: { w: 6, h: 7, minW: 3, minH: 4 },
  line: { w: 6, h: 7, minW: 3, minH: 4 },
  pie: { w: 4, h: 7, minW: 3, minH: 4 },
  doughnut: { w: 4, h: 7, minW: 3, minH: 4 },
  table: { w: 12, h: 9, minW: 4, minH: 4 },
  text: { w: 12, h: 4, minW: 3, minH: 2 },
  image: { w: 6, h: 6, minW: 2, minH: 2 },
  grid: { w: 12, h: 10, minW: 4, minH: 4 },
};
const OTHER_BLOCK_SIZE: BlockSize = { w: 6, h: 6, minW: 2, minH: 2 };

export function defaultBlockSize(type: string): BlockSize {
  return Object.hasOwn(DEFAULT_BLOCK_SIZE, type) ? DEFAULT_BLOCK_SIZE[type]! : OTHER_BLOCK_SIZE;
}
