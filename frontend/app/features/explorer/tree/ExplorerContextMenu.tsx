import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";

export type MenuEntry = { label: string; disabled?: boolean; onSelect: () => void } | "separator";

export interface ExplorerMenuState {
  x: number;
  y: number;
  /** The key of the node under the menu, highlighted while it is open. */
  nodeKey: string;
  entries: MenuEntry[];
}

/** One menu for the whole tree, at the pointer: a menu per row would cost thousands of them. */
export function ExplorerContextMenu({ menu, onClose }: { menu: ExplorerMenuState | null; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!menu) return;
    ref.current?.querySelector<HTMLButtonElement>("button:not(:disabled)")?.focus();
    const outside = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
      event.preventDefault();
      const items = [...(ref.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? [])];
      const at = items.indexOf(document.activeElement as HTMLButtonElement);
      const next = items[(at + (event.key === "ArrowDown" ? 1 : items.length - 1)) % items.length];
      next?.focus();
    };
    document.addEventListener("mousedown", outside);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("keydown", key);
    };
  }, [menu, onClose]);
  if (!menu) return null;
  return createPortal(
    <div ref={ref} role="menu" className="tw-menu" style={{ position: "fixed", left: menu.x, top: menu.y }}>
      {menu.entries.map((entry, index) =>
        entry === "separator" ? (
          <div key={`sep-${index}`} role="separator" className="tw-menu__separator" />
        ) : (
          <button
            key={entry.label}
            type="button"
            role="menuitem"
            className="tw-menu__item"
            disabled={entry.disabled}
            onClick={() => {
              onClose();
              entry.onSelect();
            }}
          >
            {entry.label}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
