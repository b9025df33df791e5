import { memo, useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from "react";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog.tsx";
import { Highlighted, type FindState } from "./FindBar.tsx";
import { isStructuredMarker } from "../../shared/documents/markers.ts";
import { pathAncestors, TREE_SCROLL_DELAY_MS } from "./resultFind.ts";
import { valueKind, type TreeNode, type ValueKind } from "./resultRows.ts";
import type { SelectionProps } from "./useDocumentSelection.ts";
import { useWindowedRows } from "./useWindowedRows.ts";
import { CheckIcon, CloseIcon, CollapsedIcon, ExpandedIcon } from "../../shared/ui/icons.tsx";

function flatten(nodes: TreeNode[], expanded: ReadonlySet<string>, depth: number, out: Array<{ node: TreeNode; depth: number }>) {
  for (const node of nodes) {
    out.push({ node, depth });
    if (node.fields.length > 0 && expanded.has(node.path)) flatten(node.fields, expanded, depth + 1, out);
  }
  return out;
}

export const TREE_INDENT_PX = 16;

/** Drag data of a tree value: the path without its document index, the value and its type. */
export function treeDragData(node: TreeNode, raw: unknown): { field: string; value: unknown; type: string } {
  const field = node.path.split(".").slice(1).join(".");
  const value = Array.isArray(raw) ? "[]" : node.type === "object" && raw !== null && !isStructuredMarker(raw) ? "{}" : raw;
  return { field, value, type: node.bsonType ?? node.type };
}

function valueAt(data: unknown[], path: string): unknown {
  let value: unknown = data;
  for (const part of path.split(".")) value = value !== null && typeof value === "object" ? (value as Record<string, unknown>)[part] : undefined;
  return value;
}

interface TreeRowActions {
  click: (node: TreeNode, depth: number, event: MouseEvent<HTMLElement>) => void;
  doubleClick: (node: TreeNode, depth: number) => void;
  dragStart: (node: TreeNode, event: DragEvent<HTMLElement>) => void;
}

export const INLINE_EDIT_TEXTS = {
  save: "Save",
  cancel: "Cancel",
  discardTitle: "Discard Changes",
  discardDescription: "You have unsaved changes. Are you sure you want to discard them?",
  error: "Error",
} as const;

function InlineEditor({ initial, onSave, onCancel }: { initial: string; onSave: (text: string) => void; onCancel: () => void }) {
  const [text, setText] = useState(initial);
  const [asking, setAsking] = useState(false);
  const cancel = () => (text !== initial ? setAsking(true) : onCancel());
  return (
    <span className="tw-inline-edit" onClick={(event) => event.stopPropagation()} onDoubleClick={(event) => event.stopPropagation()}>
      <input
        aria-label="Edit value"
        autoFocus
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            onSave(text);
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            cancel();
          }
        }}
      />
      <button type="button" aria-label={INLINE_EDIT_TEXTS.save} title={INLINE_EDIT_TEXTS.save} onClick={() => onSave(text)}>
        <CheckIcon />
      </button>
      <button type="button" aria-label={INLINE_EDIT_TEXTS.cancel} title={INLINE_EDIT_TEXTS.cancel} onClick={cancel}>
        <CloseIcon />
      </button>
      <ConfirmDialog
        open={asking}
        onOpenChange={setAsking}
        title={INLINE_EDIT_TEXTS.discardTitle}
        description={INLINE_EDIT_TEXTS.discardDescription}
        actionLabel={INLINE_EDIT_TEXTS.discardTitle}
        onConfirm={() => {
          setAsking(false);
          onCancel();
        }}
      />
    </span>
  );
}

const TreeRow = memo(function TreeRow({ node, kind, depth, isOpen, isCurrent, isSelected, editing, draggable, find, actions, inlineEdit }: {
  node: TreeNode;
  /** The value's kind, which colours it as the table colours its cells. */
  kind: ValueKind;
  depth: number;
  isOpen: boolean;
  isCurrent: boolean;
  isSelected: boolean;
  editing: boolean;
  draggable: boolean;
  find: FindState;
  actions: TreeRowActions;
  inlineEdit?: { onSave: (text: string) => void; onCancel: () => void } | undefined;
}) {
  const canDrag = draggable && depth > 0;
  return (
    <tr
      data-path={node.path}
      aria-expanded={node.fields.length > 0 ? isOpen : undefined}
      aria-selected={depth === 0 && editing ? isSelected : undefined}
      className={isSelected ? "tw-row-selected" : undefined}
      onClick={(event) => actions.click(node, depth, event)}
      onDoubleClick={() => actions.doubleClick(node, depth)}
    >
      <td style={{ paddingLeft: depth * TREE_INDENT_PX, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
        {node.fields.length > 0 ? isOpen ? <ExpandedIcon size={12} className="tw-tree-chevron" /> : <CollapsedIcon size={12} className="tw-tree-chevron" /> : null}
        <Highlighted text={node.key} find={find} strong={isCurrent} />
      </td>
      <td style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }} draggable={canDrag && !inlineEdit} onDragStart={canDrag ? (event) => actions.dragStart(node, event) : undefined}>
        {inlineEdit ? (
          <InlineEditor initial={node.value} onSave={inlineEdit.onSave} onCancel={inlineEdit.onCancel} />
        ) : (
          <span className="tw-value" data-kind={kind}>
            <Highlighted text={node.value} find={find} strong={isCurrent} />
          </span>
        )}
      </td>
      <td>{node.bsonType ?? (node.value === "null" ? "null" : node.type)}</td>
    </tr>
  );
});

export function TreeView({ data, roots, find, matches, editing, selected, onSelect, draggable, onView, onSaveField }: {
  data: unknown[];
  roots: TreeNode[];
  find: FindState;
  matches: { paths: string[]; ancestors: Set<string> };
  draggable: boolean;
  onView: (index: number) => void;
  onSaveField: (node: TreeNode, raw: unknown, text: string) => Promise<boolean>;
} & SelectionProps) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [editingPath, setEditingPath] = useState<string | null>(null);
  const currentPath = find.current >= 0 ? matches.paths[find.current] : undefined;
  const open = useMemo(() => {
    if (matches.ancestors.size === 0 && !currentPath) return expanded;
    const all = new Set([...expanded, ...matches.ancestors]);
    if (currentPath) for (const path of pathAncestors(currentPath)) all.add(path);
    return all;
  }, [expanded, matches, currentPath]);
  const rows = useMemo(() => flatten(roots, open, 0, []), [roots, open]);
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, before, after, rowHeight } = useWindowedRows(scroller, rows.length, "tbody tr[data-path]");

  // Moving to a match scrolls it into view once its path is open.
  useEffect(() => {
    if (!currentPath) return;
    const timer = setTimeout(() => {
      const index = rows.findIndex((row) => row.node.path === currentPath);
      const element = scroller.current;
      if (index < 0 || !element) return;
      const top = index * rowHeight;
      if (top < element.scrollTop || top + rowHeight > element.scrollTop + element.clientHeight) element.scrollTop = Math.max(0, top - element.clientHeight / 2);
    }, TREE_SCROLL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [currentPath, rows, rowHeight]);

  const toggle = (path: string) => {
    setExpanded((current) => {
      const next = new Set(current);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });
  };
  const latest = useRef({ data, onSelect, onView });
  useEffect(() => {
    latest.current = { data, onSelect, onView };
  });
  // One stable set of handlers, so rows that stay in view are not rendered again.
  const actions = useMemo<TreeRowActions>(
    () => ({
      click: (node, depth, event) => {
        const root = depth === 0 ? Number(node.key) : -1;
        if (root >= 0 && editing) latest.current.onSelect(root, event);
        if (root >= 0 && editing && (event.ctrlKey || event.metaKey || event.shiftKey)) return;
        if (node.fields.length > 0) toggle(node.path);
      },
      doubleClick: (node, depth) => {
        if (!editing) return;
        if (depth === 0) latest.current.onView(Number(node.key));
        else if (node.fields.length === 0) setEditingPath(node.path);
      },
      dragStart: (node, event) => {
        event.dataTransfer.setData("application/json", JSON.stringify(treeDragData(node, valueAt(latest.current.data, node.path))));
        event.dataTransfer.effectAllowed = "copy";
      },
    }),
    [editing],
  );
  return (
    <div ref={scroller} className="tw-result-tree" data-testid="result-tree" style={{ overflow: "auto", height: "100%", contain: "strict" }}>
      <table className="tw-result-tree__table" style={{ tableLayout: "fixed", width: "100%" }}>
        <thead>
          <tr>
            <th>Key</th>
            <th>Value</th>
            <th style={{ width: 120 }}>Type</th>
          </tr>
        </thead>
        <tbody>
          {before > 0 ? <tr style={{ height: before }} aria-hidden="true" /> : null}
          {rows.slice(first, last).map(({ node, depth }) => {
            const root = depth === 0 ? Number(node.key) : -1;
            return (
              <TreeRow
                key={node.path}
                node={node}
                kind={valueKind(valueAt(data, node.path))}
                depth={depth}
                isOpen={open.has(node.path)}
                isCurrent={node.path === currentPath}
                isSelected={root >= 0 && selected.has(root)}
                editing={editing}
                draggable={draggable}
                find={find}
                actions={actions}
                inlineEdit={
                  editing && editingPath === node.path
                    ? {
                        onSave: (text: string) =>
                          void onSaveField(node, valueAt(data, node.path), text).then((saved) => {
                            if (saved) setEditingPath(null);
                          }),
                        onCancel: () => setEditingPath(null),
                      }
                    : undefined
                }
              />
            );
          })}
          {after > 0 ? <tr style={{ height: after }} aria-hidden="true" /> : null}
        </tbody>
      </table>
    </div>
  );
}
