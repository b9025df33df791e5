import { Component, useEffect, useMemo, useState, type ReactNode } from "react";
import {
  Background,
  BackgroundVariant,
  BaseEdge,
  Controls,
  EdgeLabelRenderer,
  getBezierPath,
  Handle,
  MarkerType,
  MiniMap,
  Position,
  ReactFlow,
  ReactFlowProvider,
  useNodesState,
  useReactFlow,
  type Edge,
  type EdgeProps,
  type Node,
  type NodeProps,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { Button } from "../../../shared/ui/Button.tsx";
import { layoutSchemaDiagram, MAX_NODE_FIELDS } from "./schemaLayout.ts";
import { displayedType, relatedTableIds, type SchemaModel, type SchemaTable } from "./schemaModel.ts";

export const DESIGN_VIEW_TEXTS = {
  all: "All collections",
  withRelations: "With relations",
  isolated: "Isolated",
  reorganize: "Re-organize",
  fitView: "Fit View",
  minimap: "Schema minimap",
  overview: "Overview",
  footerPan: "Drag canvas to pan · Scroll to zoom · Drag a collection to move it",
  footerInspect: "Use Inspect to see every field",
  emptyWithRelations: "No relationships were inferred in this sample.",
  emptyIsolated: "Every collection in this sample has an inferred relationship.",
  emptyAll: "No collections were found in this sample.",
  failedTitle: "Unable to display the relationship map",
  failedHint: "Try again or regenerate the schema. You can still inspect fields in Table View.",
  tryAgain: "Try Again",
  primaryKey: "Primary key",
  inferredReference: "Inferred reference",
  allShown: "All top-level fields shown",
  inspect: "Inspect",
} as const;

export type DiagramFilter = "all" | "related" | "isolated";
export const shownCounter = (n: number, m: number) => `${n} shown · ${m} relationships`;
export const topLevelFields = (n: number) => `${n} top-level fields`;
export const moreFields = (k: number) => `+${k} more fields`;
export const inspectLabel = (name: string) => `Inspect ${name} fields`;

const FIT = { padding: 0.12, minZoom: 0.1, maxZoom: 1 };

interface CollectionData extends Record<string, unknown> {
  table: SchemaTable;
  onInspect: (table: SchemaTable) => void;
}
type CollectionNodeType = Node<CollectionData, "collection">;
type RelationshipEdgeType = Edge<{ label: string }, "relationship">;

export function CollectionNode({ data }: NodeProps<CollectionNodeType>) {
  const { table, onInspect } = data;
  const ordered = [...table.fields].sort((a, b) => Number(!!b.PK || !!b.FK) - Number(!!a.PK || !!a.FK));
  const shown = ordered.slice(0, MAX_NODE_FIELDS);
  const rest = table.fields.length - shown.length;
  return (
    <div className="tw-schema-node" data-testid={`schema-node-${table.tableName}`}>
      <Handle type="target" position={Position.Left} isConnectable={false} />
      <header>
        <strong>{table.tableName}</strong>
        <span>{topLevelFields(table.fields.length)}</span>
      </header>
      <ul>
        {shown.map((field) => (
          <li key={field.id}>
            {field.PK ? <abbr title={DESIGN_VIEW_TEXTS.primaryKey}>PK</abbr> : field.FK ? <abbr title={DESIGN_VIEW_TEXTS.inferredReference}>FK</abbr> : null}
            <span>{field.name}</span>
            <code>{displayedType(field)}</code>
          </li>
        ))}
      </ul>
      <footer>
        <span>{rest > 0 ? moreFields(rest) : DESIGN_VIEW_TEXTS.allShown}</span>
        <button type="button" className="nodrag" aria-label={inspectLabel(table.tableName)} onClick={() => onInspect(table)}>
          {DESIGN_VIEW_TEXTS.inspect}
        </button>
      </footer>
      <Handle type="source" position={Position.Right} isConnectable={false} />
    </div>
  );
}

export function RelationshipEdge({ id, sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition, markerEnd, data }: EdgeProps<RelationshipEdgeType>) {
  const [path, labelX, labelY] = getBezierPath({ sourceX, sourceY, sourcePosition, targetX, targetY, targetPosition });
  return (
    <>
      <BaseEdge id={id} path={path} {...(markerEnd ? { markerEnd } : {})} />
      <EdgeLabelRenderer>
        <div className="tw-schema-edge__label" style={{ transform: `translate(-50%, -50%) translate(${labelX}px, ${labelY}px)` }}>
          {data?.label}
        </div>
      </EdgeLabelRenderer>
    </>
  );
}

const nodeTypes = { collection: CollectionNode };
const edgeTypes = { relationship: RelationshipEdge };

export interface SchemaDesignViewProps {
  schema: SchemaModel;
  onInspect: (table: SchemaTable) => void;
}

export function SchemaDesignView(props: SchemaDesignViewProps) {
  const [attempt, setAttempt] = useState(0);
  return (
    <RenderGuard key={attempt} onRetry={() => setAttempt((n) => n + 1)}>
      <ReactFlowProvider>
        <Diagram {...props} />
      </ReactFlowProvider>
    </RenderGuard>
  );
}

function Diagram({ schema, onInspect }: SchemaDesignViewProps) {
  const related = useMemo(() => relatedTableIds(schema), [schema]);
  const [filter, setFilter] = useState<DiagramFilter>(schema.relations.length > 0 ? "related" : "all");
  const visibleTables = schema.tables.filter((table) =>
    filter === "all" ? true : filter === "related" ? related.has(table.id) : !related.has(table.id),
  );
  const visibleIds = new Set(visibleTables.map((t) => t.id));
  const visibleModel: SchemaModel = {
    tables: visibleTables,
    relations: filter === "isolated" ? [] : schema.relations.filter((r) => visibleIds.has(r.fromTableId) && visibleIds.has(r.toTableId)),
  };
  const key = `${filter}:${visibleTables.map((t) => t.id).join(",")}`;
  const computed = useMemo(() => {
    const byId = new Map(visibleModel.tables.map((t) => [t.id, t]));
    return layoutSchemaDiagram(visibleModel).map<CollectionNodeType>((box) => ({
      id: box.id,
      type: "collection",
      position: { x: box.x, y: box.y },
      width: box.width,
      height: box.height,
      data: { table: byId.get(box.id)!, onInspect },
      connectable: false,
      deletable: false,
    }));
    // the visible model is a function of the key and the schema
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, schema, onInspect]);
  const edges: RelationshipEdgeType[] = visibleModel.relations.map((relation) => ({
    id: relation.id,
    source: relation.fromTableId,
    target: relation.toTableId,
    type: "relationship",
    data: { label: relation.type },
    markerEnd: { type: MarkerType.ArrowClosed },
    deletable: false,
  }));
  const [nodes, setNodes, onNodesChange] = useNodesState<CollectionNodeType>(computed);
  const flow = useReactFlow();
  useEffect(() => {
    setNodes(computed);
    const timer = setTimeout(() => void flow.fitView(FIT), 0);
    return () => clearTimeout(timer);
  }, [computed, setNodes, flow]);

  const empty =
    visibleTables.length === 0
      ? filter === "related"
        ? DESIGN_VIEW_TEXTS.emptyWithRelations
        : filter === "isolated"
          ? DESIGN_VIEW_TEXTS.emptyIsolated
          : DESIGN_VIEW_TEXTS.emptyAll
      : null;

  return (
    <div className="tw-schema-design" data-testid="schema-design-view">
      <div className="tw-schema-design__toolbar">
        {(
          [
            ["all", DESIGN_VIEW_TEXTS.all],
            ["related", DESIGN_VIEW_TEXTS.withRelations],
            ["isolated", DESIGN_VIEW_TEXTS.isolated],
          ] as const
        ).map(([value, label]) => (
          <Button key={value} size="sm" variant={filter === value ? "default" : "outline"} aria-pressed={filter === value} onClick={() => setFilter(value)}>
            {label}
          </Button>
        ))}
        <span data-testid="schema-diagram-counter">{shownCounter(visibleTables.length, edges.length)}</span>
        <Button size="sm" variant="outline" disabled={nodes.length === 0} onClick={() => setNodes(computed)}>
          {DESIGN_VIEW_TEXTS.reorganize}
        </Button>
        <Button size="sm" variant="outline" disabled={nodes.length === 0} onClick={() => void flow.fitView(FIT)}>
          {DESIGN_VIEW_TEXTS.fitView}
        </Button>
      </div>
      <div className="tw-schema-design__canvas">
        {empty ? (
          <p className="tw-schema-empty">{empty}</p>
        ) : (
          <ReactFlow
            nodes={nodes}
            edges={edges}
            nodeTypes={nodeTypes}
            edgeTypes={edgeTypes}
            onNodesChange={onNodesChange}
            minZoom={0.1}
            maxZoom={2}
            panOnDrag={[0, 1, 2]}
            zoomOnScroll
            zoomOnPinch
            zoomOnDoubleClick={false}
            nodesDraggable
            nodesConnectable={false}
            deleteKeyCode={null}
            fitView
            fitViewOptions={FIT}
            proOptions={{ hideAttribution: true }}
          >
            <Background variant={BackgroundVariant.Dots} gap={20} />
            <Controls showInteractive={false} />
            <MiniMap ariaLabel={DESIGN_VIEW_TEXTS.minimap} title={DESIGN_VIEW_TEXTS.overview} style={{ width: 160, height: 120 }} pannable zoomable />
          </ReactFlow>
        )}
      </div>
      <footer className="tw-schema-design__footer">
        <span>{DESIGN_VIEW_TEXTS.footerPan}</span>
        <span>{DESIGN_VIEW_TEXTS.footerInspect}</span>
      </footer>
    </div>
  );
}

// A diagram that throws while rendering shows a card instead of taking the tab down.
class RenderGuard extends Component<{ children: ReactNode; onRetry: () => void }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="tw-schema-card" role="alert">
        <h3>{DESIGN_VIEW_TEXTS.failedTitle}</h3>
        <p>{DESIGN_VIEW_TEXTS.failedHint}</p>
        <Button onClick={this.props.onRetry}>{DESIGN_VIEW_TEXTS.tryAgain}</Button>
      </div>
    );
  }
}
