import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { statsKey, useConnectionStore } from "../../../state/connectionStore.ts";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { RefreshIcon } from "../../../shared/ui/icons.tsx";

export const STATS_TEXTS = {
  loading: "Loading collection details...",
  error: "Error:",
  failed: "Failed to load collection details",
  retry: " Retry",
  refresh: "Refresh stats",
  refreshing: "Refreshing...",
  empty: "No data available",
} as const;

export const OPEN_DELAY_MS = 500;
export const CLOSE_DELAY_MS = 200;
export const CARD_GAP_PX = 10;
export const MIN_SPIN_MS = 300;

// The card's fields as the backend names them; values are shown as it formats them.
export const STAT_FIELDS = ["Count:", "Size:", "Storage Size:", "Indexes:", "Total Index Size:", "Stats Fetched:"] as const;

function statValue(data: Record<string, unknown>, label: string): string {
  const value = data[label.replace(/:$/, "")];
  return value === undefined || value === null ? "" : String(value);
}

interface Props {
  connectionId: string;
  database: string;
  collection: string;
  children: ReactNode;
}

/** A collection's statistics in a card beside its name, after hovering it for half a second. */
export function CollectionStatsHover({ connectionId, database, collection, children }: Props) {
  const key = statsKey(connectionId, database, collection);
  const cached = useConnectionStore((s) => s.detailedCollectionStatsCache[key]?.data);
  const [open, setOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [position, setPosition] = useState({ left: 0, top: 0 });
  const anchor = useRef<HTMLSpanElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const openTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (openTimer.current) clearTimeout(openTimer.current);
      if (closeTimer.current) clearTimeout(closeTimer.current);
    },
    [],
  );

  const load = async (force: boolean) => {
    setFailure(null);
    const started = Date.now();
    if (force) setRefreshing(true);
    else setLoading(true);
    const data = await useConnectionStore.getState().fetchDetailedCollectionStats(connectionId, database, collection, force);
    if (data === null) setFailure(useConnectionStore.getState().error || STATS_TEXTS.failed);
    const rest = MIN_SPIN_MS - (Date.now() - started);
    if (force && rest > 0) await new Promise((resolve) => setTimeout(resolve, rest));
    setLoading(false);
    setRefreshing(false);
  };

  const enter = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    if (open || openTimer.current) return;
    openTimer.current = setTimeout(() => {
      openTimer.current = null;
      const rect = anchor.current?.getBoundingClientRect();
      if (rect) setPosition({ left: rect.right + CARD_GAP_PX, top: rect.top });
      setOpen(true);
      if (!useConnectionStore.getState().detailedCollectionStatsCache[key]) void load(false);
    }, OPEN_DELAY_MS);
  };

  const leave = () => {
    if (openTimer.current) clearTimeout(openTimer.current);
    openTimer.current = null;
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      setOpen(false);
    }, CLOSE_DELAY_MS);
  };

  // A press on the name (a double click opens its tab) puts the card away until the pointer comes back.
  const dismiss = () => {
    if (openTimer.current) clearTimeout(openTimer.current);
    if (closeTimer.current) clearTimeout(closeTimer.current);
    openTimer.current = null;
    closeTimer.current = null;
    setOpen(false);
  };

  // Kept inside the window: moved up so that it ends at the name's bottom.
  useEffect(() => {
    if (!open || !card.current || !anchor.current) return;
    const height = card.current.getBoundingClientRect().height;
    const rect = anchor.current.getBoundingClientRect();
    if (position.top + height > window.innerHeight) setPosition((p) => ({ ...p, top: Math.max(0, rect.bottom - height) }));
  }, [open, position.top]);

  return (
    <span ref={anchor} className="tw-stats-anchor" onMouseEnter={enter} onMouseLeave={leave} onMouseDown={dismiss}>
      {children}
      {open
        ? createPortal(
            <div
              ref={card}
              role="group"
              aria-label={collection}
              className="tw-stats-card"
              style={{ position: "fixed", left: position.left, top: position.top }}
              onMouseEnter={enter}
              onMouseLeave={leave}
            >
              <div className="tw-stats-card__header">
                <strong>{collection}</strong>
                <button type="button" aria-label={STATS_TEXTS.refresh} disabled={refreshing} onClick={() => void load(true)}>
                  {refreshing ? STATS_TEXTS.refreshing : <RefreshIcon />}
                </button>
              </div>
              {loading ? (
                <Spinner label={STATS_TEXTS.loading} />
              ) : failure ? (
                <p className="tw-stats-card__error">
                  {STATS_TEXTS.error} {failure}
                  <button type="button" onClick={() => void load(true)}>
                    {STATS_TEXTS.retry}
                  </button>
                </p>
              ) : cached ? (
                <dl>
                  {STAT_FIELDS.map((label) => (
                    <div key={label} className="tw-stats-card__row">
                      <dt>{label}</dt>
                      <dd>{statValue(cached, label)}</dd>
                    </div>
                  ))}
                </dl>
              ) : (
                <p>{STATS_TEXTS.empty}</p>
              )}
            </div>,
            document.body,
          )
        : null}
    </span>
  );
}
