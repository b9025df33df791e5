import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { findInText, matchCounter, type FindOptions } from "./resultFind.ts";
import { RESULT_TEXTS } from "./resultTexts.ts";
import { ChevronUpIcon, CloseIcon, ExpandedIcon } from "../../shared/ui/icons.tsx";

export interface FindState extends FindOptions {
  open: boolean;
  /** Index of the current match, -1 before the first move. */
  current: number;
}
export const CLOSED_FIND: FindState = { open: false, query: "", matchCase: false, current: -1 };

/** Text with each occurrence of the query marked; the current one more strongly. */
export function Highlighted({ text, find, strong = false }: { text: string; find: FindOptions; strong?: boolean }): ReactNode {
  const hits = findInText(text, find);
  if (hits.length === 0) return text;
  const parts: ReactNode[] = [];
  let at = 0;
  for (const hit of hits) {
    parts.push(text.slice(at, hit));
    parts.push(
      <mark key={hit} className={strong ? "tw-find-current" : "tw-find-hit"} data-find={strong ? "current" : "hit"}>
        {text.slice(hit, hit + find.query.length)}
      </mark>,
    );
    at = hit + find.query.length;
  }
  parts.push(text.slice(at));
  return parts;
}

export function FindBar({ state, count, onChange, onStep, onClose }: { state: FindState; count: number; onChange: (next: Partial<FindState>) => void; onStep: (direction: 1 | -1) => void; onClose: () => void }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const keys = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      onStep(event.shiftKey ? -1 : 1);
    } else if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    }
  };
  return (
    <div className="tw-find-bar" role="search" onKeyDown={keys}>
      <input ref={input} aria-label={RESULT_TEXTS.findPlaceholder} placeholder={RESULT_TEXTS.findPlaceholder} value={state.query} onChange={(event) => onChange({ query: event.target.value, current: -1 })} />
      <label>
        <input type="checkbox" checked={state.matchCase} onChange={(event) => onChange({ matchCase: event.target.checked, current: -1 })} />
        {RESULT_TEXTS.matchCase}
      </label>
      <span data-testid="find-counter">{state.query ? matchCounter(state.current < 0 ? (count > 0 ? 0 : -1) : state.current, count) : ""}</span>
      <button type="button" aria-label={RESULT_TEXTS.previousMatch} title={RESULT_TEXTS.previousMatch} onClick={() => onStep(-1)} disabled={count === 0}>
        <ChevronUpIcon />
      </button>
      <button type="button" aria-label={RESULT_TEXTS.nextMatch} title={RESULT_TEXTS.nextMatch} onClick={() => onStep(1)} disabled={count === 0}>
        <ExpandedIcon />
      </button>
      <button type="button" aria-label={RESULT_TEXTS.closeSearch} title={RESULT_TEXTS.closeSearch} onClick={onClose}>
        <CloseIcon />
      </button>
    </div>
  );
}
