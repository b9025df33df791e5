import { formatReportCellValue } from "./cellValue.ts";

export const CELL_TEXTS = { fullContent: "Click to view full content" } as const;

// Values are shown as React text only; a value from the data never becomes markup.
export function TableCell({ value, onOpenFull }: { value: unknown; onOpenFull: (value: unknown) => void }) {
  const display = formatReportCellValue(value);
  switch (display.kind) {
    case "null":
      return <span className="rb-muted">{display.text}</span>;
    case "boolean":
      return <span className={`rb-pill rb-pill--${display.text}`}>{display.text}</span>;
    case "complex":
      return (
        <button type="button" className="rb-cell-complex" title={CELL_TEXTS.fullContent} onClick={() => onOpenFull(display.full)}>
          {display.text}
        </button>
      );
    default:
      return <>{display.text}</>;
  }
}
