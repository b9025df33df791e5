import { useState, type DragEvent } from "react";
import { isDesktopApp } from "../../../shared/native/index.ts";
import type { ConnectionSummary } from "../../../state/connectionStore.ts";
import { Badge } from "../../../shared/ui/Badge.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { cn } from "../../../shared/ui/cn.ts";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../../shared/ui/DropdownMenu.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { Tooltip } from "../../../shared/ui/Tooltip.tsx";
import { isLoginMissing } from "../../../state/connectionGroups.ts";
import * as T from "./connectionManagerTexts.ts";
import { DatabaseLoginRequiredBadge } from "./DatabaseLoginRequiredBadge.tsx";
import { CloudIcon, LocalIcon, SharedIcon, MoreIcon } from "../../../shared/ui/icons.tsx";

interface Props {
  connection: ConnectionSummary;
  highlighted: boolean;
  connecting: boolean;
  isOpen: boolean;
  onConnect: () => void;
  onShare: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

function setDesktopDragImage(event: DragEvent, name: string) {
  const image = document.createElement("div");
  image.textContent = name;
  image.className = "tw-drag-image";
  image.style.maxWidth = `${T.DRAG_IMAGE_MAX_WIDTH_PX}px`;
  image.style.position = "fixed";
  image.style.top = "-1000px";
  document.body.appendChild(image);
  event.dataTransfer.setDragImage(image, 0, 0);
  setTimeout(() => image.remove(), 0);
}

export function ConnectionCard({ connection, highlighted, connecting, isOpen, onConnect, onShare, onEdit, onDelete }: Props) {
  // after a double click the card does not drag, so the second click can connect
  const [dragOff, setDragOff] = useState(false);
  const shared = connection.is_shared === true;
  const draggable = !shared && !dragOff && !connecting;
  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="connection-card"
      data-connection-id={connection.id}
      aria-pressed={highlighted}
      className={cn("tw-connection-card", highlighted && "tw-connection-card--highlighted", connecting && "tw-connection-card--connecting")}
      draggable={draggable}
      onDragStart={(event) => {
        if (!draggable) return event.preventDefault();
        event.dataTransfer.setData(T.DRAG_DATA_TYPE, JSON.stringify({ connectionId: connection.id, sourceFolderId: connection.folder_id ?? null }));
        event.dataTransfer.effectAllowed = "move";
        if (isDesktopApp()) setDesktopDragImage(event, connection.name);
      }}
      onMouseDown={(event) => {
        if (event.detail >= 2) setDragOff(true);
      }}
      onMouseUp={() => setDragOff(false)}
      onMouseLeave={() => setDragOff(false)}
      onClick={(event) => {
        if (connecting) return;
        event.currentTarget.dispatchEvent(new CustomEvent(T.CONNECTION_SELECT_EVENT, { detail: { connectionId: connection.id }, bubbles: true }));
      }}
      onDoubleClick={() => {
        if (!connecting) onConnect();
      }}
    >
      <span className="tw-connection-card__icon" aria-hidden={!shared}>
        {connecting ? (
          <Spinner size="sm" />
        ) : shared ? (
          <Tooltip content={T.SHARED_CONNECTION}>
            <span aria-label={T.SHARED_CONNECTION}><SharedIcon /></span>
          </Tooltip>
        ) : connection.source === "cloud" ? (
          <CloudIcon />
        ) : (
          <LocalIcon />
        )}
      </span>
      <span className="tw-connection-card__text">
        <span className="tw-connection-card__name">{connection.name}</span>
        {shared && isLoginMissing(connection) ? <DatabaseLoginRequiredBadge /> : null}
        {isOpen && !connecting ? <Badge variant="success">{T.CONNECTED}</Badge> : null}
        <span className="tw-connection-card__uri">{connection.uri}</span>
      </span>
      {!shared ? (
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button type="button" variant="ghost" size="icon" aria-label={`${T.CONNECTION_MENU} ${connection.name}`} onClick={(e) => e.stopPropagation()}>
              <MoreIcon />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent>
            {connection.source === "cloud" ? <DropdownMenuItem onSelect={onShare}>{T.SHARE_CONNECTION}</DropdownMenuItem> : null}
            <DropdownMenuItem onSelect={onEdit}>{T.EDIT_CONNECTION}</DropdownMenuItem>
            <DropdownMenuItem onSelect={onDelete}>{T.DELETE_CONNECTION}</DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      ) : null}
    </div>
  );
}
