import { useState, type ReactNode } from "react";
import { Button } from "../../../shared/ui/Button.tsx";
import { cn } from "../../../shared/ui/cn.ts";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../../shared/ui/DropdownMenu.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import * as T from "./connectionManagerTexts.ts";
import { CollapsedIcon, ExpandedIcon, MoreIcon } from "../../../shared/ui/icons.tsx";

interface FolderMenu {
  renaming: boolean;
  deleting: boolean;
  menuDisabled: boolean;
  onStartRename: () => void;
  onRename: (name: string) => void;
  onCancelRename: () => void;
  onDelete: () => void;
}

interface Props {
  name: string;
  count: number;
  expanded: boolean;
  selected: boolean;
  onSelect: () => void;
  onToggle: () => void;
  onDropConnection: (data: string) => void;
  folder?: FolderMenu;
  children: ReactNode;
}

/** One group of the manager's list: a drop target with its header and, expanded, its cards. */
export function FolderGroup({ name, count, expanded, selected, onSelect, onToggle, onDropConnection, folder, children }: Props) {
  const [dragOver, setDragOver] = useState(false);
  const title = count === 0 ? `${name}${T.EMPTY_SUFFIX}` : name;
  const deleting = folder?.deleting === true;
  return (
    <div
      role="group"
      aria-label={name}
      data-testid="connection-group"
      className={cn("tw-folder-group", dragOver && "tw-folder-group--drag-over", deleting && "tw-folder-group--deleting")}
      aria-disabled={deleting || undefined}
      onDragOver={(event) => {
        if (deleting) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "move";
        setDragOver(true);
      }}
      onDragLeave={() => setDragOver(false)}
      onDrop={(event) => {
        event.preventDefault();
        setDragOver(false);
        if (!deleting) onDropConnection(event.dataTransfer.getData(T.DRAG_DATA_TYPE));
      }}
    >
      <div className={cn("tw-folder-group__header", selected && "tw-folder-group__header--selected")}>
        <Button type="button" variant="ghost" size="icon" aria-label={`${T.TOGGLE_GROUP} ${name}`} aria-expanded={expanded} onClick={onToggle}>
          {expanded ? <ExpandedIcon /> : <CollapsedIcon />}
        </Button>
        {folder?.renaming ? (
          <RenameField initial={name} onSubmit={folder.onRename} onCancel={folder.onCancelRename} />
        ) : (
          <button type="button" className="tw-folder-group__title" aria-pressed={selected} disabled={deleting} onClick={onSelect}>
            {title} <span className="tw-folder-group__count">{count}</span>
          </button>
        )}
        {folder ? (
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button type="button" variant="ghost" size="icon" aria-label={`${T.FOLDER_MENU} ${name}`} disabled={folder.menuDisabled || deleting}>
                {deleting ? <Spinner size="xs" /> : <MoreIcon />}
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent>
              <DropdownMenuItem onSelect={folder.onStartRename}>{T.RENAME}</DropdownMenuItem>
              <DropdownMenuItem onSelect={folder.onDelete}>{deleting ? T.DELETING : T.DELETE}</DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        ) : null}
      </div>
      {expanded && count > 0 ? <div className="tw-folder-group__cards">{children}</div> : null}
    </div>
  );
}

function RenameField({ initial, onSubmit, onCancel }: { initial: string; onSubmit: (name: string) => void; onCancel: () => void }) {
  const [value, setValue] = useState(initial);
  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        if (value.trim() !== "") onSubmit(value);
      }}
    >
      <Input aria-label={T.RENAME} autoFocus value={value} onChange={(event) => setValue(event.target.value)} onBlur={onCancel} />
    </form>
  );
}
