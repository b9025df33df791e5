import type { ReactNode } from "react";
import type { BlockProps } from "./blockTypes.ts";
import { Button } from "../../../app/shared/ui/Button.tsx";

export const BLOCK_HEADER_TEXTS = {
  untitled: "Untitled block",
  settings: "Settings",
  duplicate: "Duplicate",
  delete: "Delete",
} as const;

export function BlockHeader({
  title,
  subtitle,
  editable,
  onTitleChange,
  typeBadge,
  dataSourceBadge,
  onSettings,
  onDuplicate,
  onDelete,
}: {
  title: string;
  subtitle?: string | null | undefined;
  editable: boolean;
  onTitleChange?: ((title: string) => void) | undefined;
  typeBadge?: string | undefined;
  dataSourceBadge?: ReactNode;
  onSettings?: (() => void) | undefined;
  onDuplicate?: (() => void) | undefined;
  onDelete?: (() => void) | undefined;
}) {
  return (
    <div className="rb-header">
      <div className="rb-header__titles">
        {editable ? (
          <input
            className="rb-header__title-input"
            aria-label="Block title"
            placeholder={BLOCK_HEADER_TEXTS.untitled}
            title={title}
            value={title}
            onChange={(event) => onTitleChange?.(event.target.value)}
          />
        ) : (
          <h3 className="rb-header__title" title={title}>{title}</h3>
        )}
        {subtitle ? <p className="rb-header__subtitle">{subtitle}</p> : null}
      </div>
      {editable && typeBadge ? <span className="rb-header__type">{typeBadge}</span> : null}
      {dataSourceBadge}
      <div className="rb-header__actions">
        {onSettings ? (
          <Button size="sm" variant="ghost" onClick={onSettings}>
            {BLOCK_HEADER_TEXTS.settings}
          </Button>
        ) : null}
        {onDuplicate ? (
          <Button size="sm" variant="ghost" onClick={onDuplicate}>
            {BLOCK_HEADER_TEXTS.duplicate}
          </Button>
        ) : null}
        {onDelete ? (
          <Button size="sm" variant="ghost" onClick={onDelete}>
            {BLOCK_HEADER_TEXTS.delete}
          </Button>
        ) : null}
      </div>
    </div>
  );
}

/** The header's subtitle: the description when it is not blank and says more than the title. */
export function distinctSubtitle(description: string | undefined, title: string | undefined): string | null {
  const text = description?.trim() ?? "";
  if (text === "" || text.toLowerCase() === (title ?? "").trim().toLowerCase()) return null;
  return text;
}

/** The header props every block passes the same way. */
export function blockHeaderProps(
  { block, editable, onConfigChange, onDelete, onDuplicate, badge }: BlockProps,
  onSettings: () => void,
) {
  return {
    title: block.title ?? "",
    editable,
    onTitleChange: (title: string) => onConfigChange?.({ title }),
    dataSourceBadge: badge,
    onSettings: editable && onConfigChange ? onSettings : undefined,
    onDuplicate,
    onDelete,
  };
}
