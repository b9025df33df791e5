import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Button } from "../../shared/ui/Button.tsx";
import { DOCUMENT_ACTION_TEXTS } from "./documentActions.tsx";
import { Highlighted, type FindState } from "./FindBar.tsx";
import { documentIdAt, idKey, selectedDocuments } from "./jsonSelection.ts";
import { jsonTokens } from "./jsonTokens.ts";
import { RESULT_TEXTS } from "./resultTexts.ts";
import { useWindowedRows } from "./useWindowedRows.ts";
import { CloseIcon } from "../../shared/ui/icons.tsx";

type Row = Record<string, unknown>;

const JSON_LINE_HEIGHT = 18;
// A line draws this many characters at most: the page lays a drawn line out whole, and one value of
// 5 MB held it for many seconds. The rest of the line is named after it; the whole value stays in
// the view's text (selection, find, copy) and in View Document.
export const JSON_LINE_CAP = 10_000;

// Values coloured by kind, as the table and the tree colour them; names keep the text colour.
function ColouredLine({ text }: { text: string }) {
  return jsonTokens(text).map((token, i) =>
    token.kind ? (
      <span key={i} className="tw-value" data-kind={token.kind}>
        {token.text}
      </span>
    ) : (
      token.text
    ),
  );
}

// Lines that stay in view while scrolling are not rendered again.
const JsonLine = memo(function JsonLine({ index, text, find, strong }: { index: number; text: string; find: FindState; strong: boolean }) {
  const drawn = text.length > JSON_LINE_CAP ? text.slice(0, JSON_LINE_CAP) : text;
  return (
    <div data-line={index} style={{ height: JSON_LINE_HEIGHT, whiteSpace: "pre" }}>
      {find.query ? <Highlighted text={drawn} find={find} strong={strong} /> : <ColouredLine text={drawn} />}
      {drawn !== text ? (
        <span className="tw-json-line__more" data-testid="json-line-more">
          {RESULT_TEXTS.moreCharacters(text.length - JSON_LINE_CAP)}
        </span>
      ) : null}
    </div>
  );
});

interface PageText {
  text: string;
  lineStarts: number[];
  pageIds: Array<string | null>;
}

// Only a selection or a right-click reads the page's whole text: it is built at the first of them,
// not on the way to drawing the rows.
function lazyPageText(lines: string[], data: unknown[]): () => PageText {
  let built: PageText | null = null;
  return () => {
    if (built) return built;
    const lineStarts: number[] = [];
    let at = 0;
    for (const line of lines) {
      lineStarts.push(at);
      at += line.length + 1;
    }
    const pageIds = data.map((document) => (document && typeof document === "object" ? idKey((document as Row)._id) : null));
    built = { text: lines.join("\n"), lineStarts, pageIds };
    return built;
  };
}

function textOffset(lineStarts: number[], node: Node | null, offset: number): number | null {
  const element = node instanceof Element ? node : node?.parentElement;
  const line = element?.closest("[data-line]");
  if (!line || !node) return null;
  const range = document.createRange();
  range.setStart(line, 0);
  range.setEnd(node, offset);
  return lineStarts[Number(line.getAttribute("data-line"))]! + range.toString().length;
}

export function JsonView({ lines, find, matchLine, matchIndex, data, editing, selected, onSelection, onPick, jsonActions }: {
  onPick: (index: number | null) => void;
  jsonActions: { view: (picked: number | null) => void; edit: (picked: number | null) => void; remove: () => void };
  lines: string[];
  find: FindState;
  matchLine: number;
  matchIndex: number;
  data: unknown[];
  editing: boolean;
  selected: ReadonlySet<number>;
  onSelection: (indices: number[]) => void;
}) {
  const scroller = useRef<HTMLPreElement>(null);
  const { first, last, before, after } = useWindowedRows(scroller, lines.length, "[data-line]", JSON_LINE_HEIGHT);
  const pageText = useMemo(() => lazyPageText(lines, data), [lines, data]);
  const [picked, setPicked] = useState<{ data: unknown[]; index: number } | null>(null);
  // The current match sits in the middle of the view.
  useEffect(() => {
    const element = scroller.current;
    if (matchLine < 0 || !element) return;
    element.scrollTop = Math.max(0, matchLine * JSON_LINE_HEIGHT - element.clientHeight / 2);
  }, [matchLine, matchIndex]);

  const onMouseUp = () => {
    if (!editing) return;
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return;
    const range = selection.getRangeAt(0);
    const { text, lineStarts, pageIds } = pageText();
    const from = textOffset(lineStarts, range.startContainer, range.startOffset);
    const to = textOffset(lineStarts, range.endContainer, range.endOffset);
    if (from === null || to === null) return;
    onSelection(selectedDocuments(text, from, to, pageIds));
  };
  const onContextMenu = (event: MouseEvent<HTMLPreElement>) => {
    if (!editing) return;
    const position = document.caretPositionFromPoint?.(event.clientX, event.clientY);
    const { text, lineStarts, pageIds } = pageText();
    const offset = position ? textOffset(lineStarts, position.offsetNode, position.offset) : null;
    const index = offset === null ? null : documentIdAt(text, offset, pageIds);
    if (index !== null) setPicked({ data, index });
    onPick(index);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLPreElement>) => {
    if (!editing) return;
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "a") {
      event.preventDefault();
      const range = document.createRange();
      range.selectNodeContents(event.currentTarget);
      window.getSelection()?.removeAllRanges();
      window.getSelection()?.addRange(range);
      onSelection(data.map((_, i) => i));
    } else if (event.key === "Escape") {
      window.getSelection()?.removeAllRanges();
      onSelection([]);
    } else if (event.key === "Delete") {
      event.preventDefault();
      jsonActions.remove();
    }
  };
  const count = selected.size;
  const pickedIndex = picked && picked.data === data ? picked.index : null;
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      {/* The hint or the selection and the actions share one compact line above the text. */}
      {editing ? (
        <div className="tw-json-bar">
          <div className="tw-json-selection" data-testid="json-selection">
            {count > 0 ? (
              <>
                <span>{RESULT_TEXTS.documentsSelected(count)}</span>
                <button type="button" title={RESULT_TEXTS.clearSelection} aria-label={RESULT_TEXTS.clearSelection} onClick={() => onSelection([])}>
                  <CloseIcon />
                </button>
              </>
            ) : (
              <span>{RESULT_TEXTS.selectionHint}</span>
            )}
            {pickedIndex !== null ? <span hidden data-picked-document={pickedIndex} /> : null}
          </div>
          <div className="tw-json-actions" data-testid="json-actions">
            <Button size="sm" variant="outline" onClick={() => jsonActions.view(pickedIndex)}>
              {DOCUMENT_ACTION_TEXTS.view}
            </Button>
            <Button size="sm" variant="outline" disabled={count > 1} title={count > 1 ? DOCUMENT_ACTION_TEXTS.editOneOnly : undefined} onClick={() => jsonActions.edit(pickedIndex)}>
              {DOCUMENT_ACTION_TEXTS.edit}
            </Button>
            <Button size="sm" variant="destructive" onClick={() => jsonActions.remove()}>
              {DOCUMENT_ACTION_TEXTS.delete}
            </Button>
          </div>
        </div>
      ) : null}
      <pre
        ref={scroller}
        className="tw-result-json"
        data-testid="result-json"
        tabIndex={0}
        onMouseUp={onMouseUp}
        onContextMenu={onContextMenu}
        onKeyDown={onKeyDown}
        style={{ overflow: "auto", flex: 1, minHeight: 0, margin: 0, lineHeight: `${JSON_LINE_HEIGHT}px`, contain: "strict" }}
      >
        {before > 0 ? <div style={{ height: before }} aria-hidden="true" /> : null}
        {lines.slice(first, last).map((line, i) => (
          <JsonLine key={first + i} index={first + i} text={line} find={find} strong={first + i === matchLine} />
        ))}
        {after > 0 ? <div style={{ height: after }} aria-hidden="true" /> : null}
      </pre>
    </div>
  );
}
