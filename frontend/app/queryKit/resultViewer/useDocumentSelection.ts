import { useState } from "react";

export interface SelectionProps {
  editing: boolean;
  selected: ReadonlySet<number>;
  onSelect: (index: number, event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) => void;
}

/** Click, Ctrl/Cmd+click and Shift+click selection of documents in page order. */
export function useDocumentSelection(data: unknown[]) {
  const [state, setState] = useState<{ data: unknown[]; selected: ReadonlySet<number>; anchor: number | null }>({ data, selected: new Set(), anchor: null });
  const current = state.data === data ? state : { data, selected: new Set<number>(), anchor: null };
  const onSelect = (index: number, event: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) => {
    let selected: Set<number>;
    if (event.shiftKey && current.anchor !== null) {
      selected = new Set();
      const [from, to] = current.anchor < index ? [current.anchor, index] : [index, current.anchor];
      for (let i = from; i <= to; i += 1) selected.add(i);
    } else if (event.ctrlKey || event.metaKey) {
      selected = new Set(current.selected);
      if (selected.has(index)) selected.delete(index);
      else selected.add(index);
    } else selected = new Set([index]);
    setState({ data, selected, anchor: event.shiftKey && current.anchor !== null ? current.anchor : index });
  };
  const clear = () => setState({ data, selected: new Set(), anchor: null });
  const selectMany = (indices: number[]) => setState({ data, selected: new Set(indices), anchor: indices[0] ?? null });
  return { selected: current.selected, onSelect, clear, selectMany };
}

