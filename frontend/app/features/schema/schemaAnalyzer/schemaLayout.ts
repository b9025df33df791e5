// Places the diagram's tables: related ones by a layered left-to-right layout, the isolated
// ones in a grid below them.
import dagre from "@dagrejs/dagre";
import { byName, relatedTableIds, type SchemaModel } from "./schemaModel.ts";

export const NODE_WIDTH = 304;
export const MAX_NODE_FIELDS = 5;
export const NODE_SPACING = 40;
export const LAYER_SPACING = 96;
export const MARGIN = 24;
export const GRID_STEP_X = 344;
export const GRID_GAP_BELOW_RELATED = 64;
export const GRID_ROW_GAP = 40;

export const nodeHeight = (fieldCount: number) => 80 + 24 * Math.min(fieldCount, MAX_NODE_FIELDS);

export interface PlacedTable {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export function layoutSchemaDiagram(model: SchemaModel): PlacedTable[] {
  const tables = [...model.tables].sort(byName);
  const related = relatedTableIds(model);
  const placed: PlacedTable[] = [];
  const sized = (id: string, fields: number) => ({ id, width: NODE_WIDTH, height: nodeHeight(fields) });

  const linked = tables.filter((table) => related.has(table.id));
  let lowest: number | null = null;
  if (linked.length > 0) {
    const graph = new dagre.graphlib.Graph();
    graph.setGraph({ rankdir: "LR", nodesep: NODE_SPACING, ranksep: LAYER_SPACING, marginx: MARGIN, marginy: MARGIN });
    graph.setDefaultEdgeLabel(() => ({}));
    for (const table of linked) graph.setNode(table.id, sized(table.id, table.fields.length));
    const names = new Map(tables.map((table) => [table.id, table.tableName]));
    const edges = [...model.relations].sort((a, b) =>
      `${names.get(a.fromTableId)}:${names.get(a.toTableId)}`.localeCompare(`${names.get(b.fromTableId)}:${names.get(b.toTableId)}`),
    );
    for (const relation of edges) graph.setEdge(relation.fromTableId, relation.toTableId);
    dagre.layout(graph);
    for (const table of linked) {
      const node = graph.node(table.id);
      const box = sized(table.id, table.fields.length);
      // dagre gives centres
      const y = node.y - box.height / 2;
      placed.push({ ...box, x: node.x - box.width / 2, y });
      lowest = Math.max(lowest ?? -Infinity, y + box.height);
    }
  }

  const isolated = tables.filter((table) => !related.has(table.id));
  const columns = Math.min(4, Math.max(1, Math.ceil(Math.sqrt(isolated.length))));
  let rowTop = lowest === null ? MARGIN : lowest + GRID_GAP_BELOW_RELATED;
  for (let start = 0; start < isolated.length; start += columns) {
    const row = isolated.slice(start, start + columns).map((table, column) => ({
      ...sized(table.id, table.fields.length),
      x: MARGIN + GRID_STEP_X * column,
      y: rowTop,
    }));
    placed.push(...row);
    rowTop += Math.max(...row.map((box) => box.height)) + GRID_ROW_GAP;
  }
  return placed;
}
