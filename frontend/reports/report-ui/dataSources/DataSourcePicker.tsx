import { useEffect, useMemo, useState } from "react";
import { attachmentRequests, failureMessage, type PickerSource } from "./attachmentRequests.ts";
import { StatusChip } from "./StatusChip.tsx";

export const PICKER_TEXTS = {
  title: "Attach a data source",
  loading: "Loading…",
  loadFailed: "Failed to load data sources",
  search: "Search by name / description / collection",
  none: "No data sources match.",
  setPrimary: "Set as primary",
  pickFailed: "Attach failed",
  cancel: "Cancel",
} as const;

export interface DataSourcePickerProps {
  open: boolean;
  onClose: () => void;
  onPick: (source: PickerSource, options: { setPrimary: boolean }) => Promise<void> | void;
  onlyReady?: boolean;
  excludeIds?: readonly string[];
  /** Where the list comes from; the organisation's sources by default. */
  loadSources?: () => Promise<PickerSource[]>;
}

export function canChoose(source: PickerSource, onlyReady: boolean): boolean {
  return onlyReady ? source.status === "ready" : source.status !== "generating" && source.status !== "error";
}

/** Each opening mounts a fresh picker: a new list, an empty search and "Set as primary" checked. */
export function DataSourcePicker(props: DataSourcePickerProps) {
  return props.open ? <OpenPicker {...props} /> : null;
}

function OpenPicker({ onClose, onPick, onlyReady = false, excludeIds = [], loadSources }: DataSourcePickerProps) {
  const [sources, setSources] = useState<PickerSource[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [setPrimary, setSetPrimary] = useState(true);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    (loadSources ?? (() => attachmentRequests.listSources()))().then(
      (list) => live && setSources(list),
      (failure: unknown) => live && setError(failureMessage(failure, PICKER_TEXTS.loadFailed)),
    );
    return () => {
      live = false;
    };
  }, [loadSources]);

  const shown = useMemo(() => {
    const needle = search.trim().toLowerCase();
    return (sources ?? []).filter(
      (s) =>
        !excludeIds.includes(s.id) &&
        (!needle || [s.name, s.description, s.collection_name].some((field) => typeof field === "string" && field.toLowerCase().includes(needle))),
    );
  }, [sources, search, excludeIds]);

  const choose = async (source: PickerSource) => {
    setBusy(true);
    setError(null);
    try {
      await onPick(source, { setPrimary });
      onClose();
    } catch (failure) {
      setError(failureMessage(failure, PICKER_TEXTS.pickFailed));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="rb-dialog-backdrop" role="presentation">
      <div className="rb-dialog" role="dialog" aria-modal="true" aria-label={PICKER_TEXTS.title} data-testid="data-source-picker">
        <h2>{PICKER_TEXTS.title}</h2>
        <input type="search" aria-label={PICKER_TEXTS.search} placeholder={PICKER_TEXTS.search} value={search} onChange={(e) => setSearch(e.target.value)} />
        {error && <p role="alert">{error}</p>}
        {sources === null && !error && <p>{PICKER_TEXTS.loading}</p>}
        {sources !== null && shown.length === 0 && <p>{PICKER_TEXTS.none}</p>}
        <ul className="ds-picker-list">
          {shown.map((source) => (
            <li key={source.id}>
              <button
                type="button"
                data-testid={`data-source-picker-row-${source.id}`}
                disabled={busy || !canChoose(source, onlyReady)}
                onClick={() => void choose(source)}
              >
                <strong>{source.name}</strong> <StatusChip status={source.status} />
                <span>
                  {source.collection_name || source.source_type}
                  {source.description ? ` · ${source.description}` : ""}
                </span>
                {source.status === "error" && source.last_error && <span className="ds-error">{source.last_error}</span>}
              </button>
            </li>
          ))}
        </ul>
        <label>
          <input type="checkbox" checked={setPrimary} onChange={(e) => setSetPrimary(e.target.checked)} /> {PICKER_TEXTS.setPrimary}
        </label>
        <button type="button" onClick={onClose} disabled={busy}>
          {PICKER_TEXTS.cancel}
        </button>
      </div>
    </div>
  );
}
