import { useRef, type KeyboardEvent } from "react";
import type { SettingsSectionId } from "../../../state/settingsSections.ts";
import { noMatchText, sectionFoundText, type SectionGroup } from "./settingsCatalogue.ts";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

export function SettingsNavList({ groups, query, onQuery, active, onChoose }: { groups: SectionGroup[]; query: string; onQuery: (query: string) => void; active: SettingsSectionId; onChoose: (id: SettingsSectionId) => void }) {
  const list = useRef<HTMLUListElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const items = () => [...(list.current?.querySelectorAll<HTMLButtonElement>("button[data-section]") ?? [])];
  const count = groups.reduce((sum, group) => sum + group.sections.length, 0);

  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown") {
      event.preventDefault();
      items()[0]?.focus();
    } else if (event.key === "Enter") {
      const first = groups[0]?.sections[0];
      if (first) onChoose(first.id);
    } else if (event.key === "Escape" && query !== "") {
      event.preventDefault();
      event.stopPropagation();
      onQuery("");
    }
  };
  const onListKey = (event: KeyboardEvent<HTMLUListElement>) => {
    const all = items();
    const index = all.indexOf(document.activeElement as HTMLButtonElement);
    if (index < 0) return;
    const move = (to: number) => {
      event.preventDefault();
      all[to]?.focus();
    };
    if (event.key === "ArrowDown") move(Math.min(all.length - 1, index + 1));
    else if (event.key === "ArrowUp") {
      if (index === 0) {
        event.preventDefault();
        field.current?.focus();
      } else move(index - 1);
    } else if (event.key === "Home") move(0);
    else if (event.key === "End") move(all.length - 1);
  };

  return (
    <nav className="tw-settings-nav" aria-label="Settings">
      <h2>Settings</h2>
      <div className="tw-settings-nav__search">
        <input ref={field} type="search" aria-label="Find a setting" placeholder="Find a setting" value={query} onChange={(event) => onQuery(event.target.value)} onKeyDown={onFieldKey} />
        {query ? (
          <button type="button" aria-label="Clear filter" onClick={() => onQuery("")}>
            <CloseIcon />
          </button>
        ) : null}
      </div>
      <span className="tw-sr-only" role="status">
        {query ? sectionFoundText(count) : ""}
      </span>
      {count === 0 ? (
        <p>
          {noMatchText(query)}{" "}
          <button type="button" className="tw-link" onClick={() => onQuery("")}>
            Clear the filter
          </button>
        </p>
      ) : null}
      <ul ref={list} onKeyDown={onListKey}>
        {groups.map((group) => (
          <li key={group.scope.id}>
            <span className="tw-settings-nav__group">{group.label}</span>
            <ul>
              {group.sections.map((section) => (
                <li key={section.id}>
                  <button type="button" data-section={section.id} aria-current={section.id === active ? "page" : undefined} onClick={() => onChoose(section.id)}>
                    {section.label}
                  </button>
                </li>
              ))}
            </ul>
          </li>
        ))}
      </ul>
    </nav>
  );
}
