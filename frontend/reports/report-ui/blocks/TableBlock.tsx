import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Button } from "../../../app/shared/ui/Button.tsx";
import { Input } from "../../../app/shared/ui/Input.tsx";
import { beginQueryRun } from "../builder/queryRuns.ts";
import { BlockHeader, blockHeaderProps, distinctSubtitle } from "./BlockHeader.tsx";
import { BlockSettingsDialog, DraftButtons, QueryDraftField, SettingsField, useSettingsDraft } from "./BlockSettingsDialog.tsx";
import { errorText, type QueryBlockProps, type QueryResult } from "./blockTypes.ts";
import { FullContentDialog } from "./FullContentDialog.tsx";
import { TableCell } from "./TableCell.tsx";
import { buildPagedQueries, PAGINATION_SIZES, readTotal, visiblePages, type TableSort } from "./tablePaging.ts";
import { filterRows, nextSort, sortRows } from "./tableRows.ts";
import { useRunSequence, validatedRevisionChange } from "./useBlockQuery.ts";
import { ChevronUpIcon, ExpandedIcon } from "../../../app/shared/ui/icons.tsx";

export const TABLE_TEXTS = {
  loading: "Loading table data...",
  configure: "Configure query to display data",
  columns: (visible: number, all: number) => `Columns (${visible}/${all})`,
  columnVisibility: "Column Visibility",
  showAll: "Show All",
  hideAll: "Hide All",
  filters: "Filters",
  columnFilters: "Column Filters",
  filterPlaceholder: (column: string) => `Filter ${column}...`,
  clearFilters: "Clear All Filters",
  rowsPerPage: "Rows per page",
  rows: (n: number) => `${n} rows`,
  loadingPage: (n: number) => `Loading page ${n}…`,
  pageFailed: (n: number) => `Page ${n} could not load`,
  showing: (first: number, last: number, total: number) => `Showing ${first} to ${last} of ${total} results`,
  previous: "Previous",
  next: "Next",
  settingsTitle: "Table settings",
  settingsDescription: "Name the table and write the query that fills it.",
  description: "Description",
  features: "Table Features",
  columnSelection: "Enable column visibility controls",
  columnFiltersOption: "Enable per-column filters",
  pagination: "Pagination Settings",
  fullPagination: "Enable full dataset pagination (server-side filtering/sorting)",
  defaultPageSize: "Default page size",
  queryPlaceholder: "SELECT * FROM '{{DATASET}}' LIMIT 100",
  apply: "Apply Query",
} as const;

export const DEFAULT_TABLE_PAGE_SIZE = 10;

interface TableView {
  shape: string;
  page: number;
  pageSize: number;
  filters: Record<string, string>;
  sort: TableSort | null;
}

interface LoadedTable {
  shape: string;
  columns: string[];
  rows: unknown[][];
  total: number;
}

export function readPageSize(value: unknown): number {
  const number = typeof value === "number" ? Math.round(value) : NaN;
  return Number.isFinite(number) && number >= 1 && number <= 100 ? number : DEFAULT_TABLE_PAGE_SIZE;
}

export function TableBlock(props: QueryBlockProps) {
  const { block, onConfigChange, query, effectiveDataSourceId, revision, rerunToken } = props;
  const formatting = block.formatting ?? {};
  const paging = formatting.enableFullDatasetPagination !== false;
  const sql = block.duckdb_query?.trim() ?? "";
  const shape = JSON.stringify([sql, effectiveDataSourceId, paging]);

  const [view, setView] = useState<TableView>(() => ({ shape, page: 0, pageSize: readPageSize(formatting.defaultPageSize), filters: {}, sort: null }));
  const [loaded, setLoaded] = useState<LoadedTable | null>(null);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [loading, setLoading] = useState(sql !== "");
  const [error, setError] = useState<string | null>(null);
  const [panel, setPanel] = useState<"columns" | "filters" | null>(null);
  const [fullValue, setFullValue] = useState<{ value: unknown } | null>(null);
  const settings = useSettingsDraft(block.duckdb_query ?? "");

  // A new shape starts over before anything runs: page 0, no filters or sort,
  // and no rows of the old shape, so its first request is the right one.
  let current = view;
  if (view.shape !== shape) {
    current = { ...view, shape, page: 0, filters: {}, sort: null };
    setView(current);
    setLoaded(null);
    setError(null);
  }

  const runs = useRunSequence();
  const latest = useRef({ block, onConfigChange, query, loaded });
  useLayoutEffect(() => {
    latest.current = { block, onConfigChange, query, loaded };
  });
  const filtersKey = paging ? JSON.stringify(current.filters) : "";
  const sortKey = paging ? JSON.stringify(current.sort) : "";
  const pageKey = paging ? `${current.page}/${current.pageSize}` : "";

  /* eslint-disable react-hooks/set-state-in-effect -- a run starts by showing its loading state */
  useEffect(() => {
    if (sql === "") {
      runs.invalidate();
      setLoaded(null);
      setLoading(false);
      setError(null);
      return;
    }
    const isCurrent = runs.next();
    const record = beginQueryRun(latest.current.block.id ?? "");
    const run = latest.current.query;
    setLoading(true);
    // Filters and sort belong to the shape of the rows on screen.
    const sameShape = latest.current.loaded?.shape === shape;
    const request: Promise<{ result: QueryResult; total: number }> = paging
      ? (() => {
          const { countQuery, dataQuery } = buildPagedQueries({
            query: sql,
            filters: sameShape ? current.filters : {},
            sort: sameShape ? current.sort : null,
            page: current.page,
            pageSize: current.pageSize,
          });
          return Promise.all([run(countQuery), run(dataQuery)]).then(([count, result]) => ({ result, total: readTotal(count) }));
        })()
      : run(sql).then((result) => ({ result, total: result.data.length }));
    request.then(
      ({ result, total }) => {
        if (!isCurrent()) return;
        record({ isValid: true });
        if (!sameShape) setHidden(new Set());
        setLoaded({ shape, columns: result.columns, rows: result.data, total });
        setError(null);
        setLoading(false);
        const change = validatedRevisionChange(latest.current.block, revision);
        if (change) latest.current.onConfigChange?.(change);
      },
      (failure: unknown) => {
        if (!isCurrent()) return;
        const message = errorText(failure);
        record({ isValid: false, error: message });
        setError(message);
        setLoading(false);
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- reloads follow the shape, the revision and (paging in SQL) the page, filters and sort
  }, [shape, revision, rerunToken, pageKey, filtersKey, sortKey]);
  /* eslint-enable react-hooks/set-state-in-effect */

  const setFormatting = (changes: Record<string, unknown>) => onConfigChange?.({ formatting: { ...formatting, ...changes } });
  const changeView = (changes: Partial<TableView>) => setView((v) => ({ ...v, ...changes }));

  const columns = loaded?.columns ?? [];
  const visibleColumns = columns.filter((c) => !hidden.has(c));
  let rows = loaded?.rows ?? [];
  let total = loaded?.total ?? 0;
  if (loaded && !paging) {
    rows = sortRows(filterRows(rows, columns, current.filters), columns, current.sort);
    total = rows.length;
    rows = rows.slice(current.page * current.pageSize, (current.page + 1) * current.pageSize);
  }
  const pageCount = Math.max(1, Math.ceil(total / current.pageSize));
  const anyFilter = Object.values(current.filters).some((text) => text.trim() !== "");

  let body;
  if (!loaded) {
    body = loading ? <p className="rb-muted">{TABLE_TEXTS.loading}</p> : error ? <p className="rb-error">{error}</p> : <p className="rb-muted">{TABLE_TEXTS.configure}</p>;
  } else if (columns.length === 0) {
    body = <p className="rb-muted">{TABLE_TEXTS.configure}</p>;
  } else {
    const first = total === 0 ? 0 : current.page * current.pageSize + 1;
    const last = Math.min(total, (current.page + 1) * current.pageSize);
    body = (
      <>
        {loaded.rows.length > 0 || anyFilter ? (
          <div className="rb-table__controls">
            {formatting.enableColumnSelection === true ? (
              <Button size="sm" variant="outline" aria-expanded={panel === "columns"} onClick={() => setPanel(panel === "columns" ? null : "columns")}>
                {TABLE_TEXTS.columns(visibleColumns.length, columns.length)}
              </Button>
            ) : null}
            {formatting.enableColumnFilters === true ? (
              <Button size="sm" variant="outline" aria-expanded={panel === "filters"} onClick={() => setPanel(panel === "filters" ? null : "filters")}>
                {TABLE_TEXTS.filters}
              </Button>
            ) : null}
            <label className="rb-table__page-size">
              {TABLE_TEXTS.rowsPerPage}
              <select className="tw-input" value={current.pageSize} onChange={(event) => changeView({ pageSize: Number(event.target.value), page: 0 })}>
                {PAGINATION_SIZES.map((n) => (
                  <option key={n} value={n}>
                    {TABLE_TEXTS.rows(n)}
                  </option>
                ))}
              </select>
            </label>
          </div>
        ) : null}
        {panel === "columns" ? (
          <div className="rb-table__panel" role="group" aria-label={TABLE_TEXTS.columnVisibility}>
            <strong>{TABLE_TEXTS.columnVisibility}</strong>
            {columns.map((column) => (
              <label key={column} className="rb-check">
                <input
                  type="checkbox"
                  checked={!hidden.has(column)}
                  onChange={(event) =>
                    setHidden((h) => {
                      const next = new Set(h);
                      if (event.target.checked) next.delete(column);
                      else next.add(column);
                      return next;
                    })
                  }
                />
                {column}
              </label>
            ))}
            <Button size="sm" variant="ghost" onClick={() => setHidden(new Set())}>
              {TABLE_TEXTS.showAll}
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setHidden(new Set(columns))}>
              {TABLE_TEXTS.hideAll}
            </Button>
          </div>
        ) : null}
        {panel === "filters" ? (
          <div className="rb-table__panel" role="group" aria-label={TABLE_TEXTS.columnFilters}>
            <strong>{TABLE_TEXTS.columnFilters}</strong>
            {visibleColumns.map((column) => (
              <Input
                key={column}
                aria-label={TABLE_TEXTS.filterPlaceholder(column)}
                placeholder={TABLE_TEXTS.filterPlaceholder(column)}
                value={current.filters[column] ?? ""}
                onChange={(event) => changeView({ filters: { ...current.filters, [column]: event.target.value }, page: 0 })}
              />
            ))}
            {anyFilter ? (
              <Button size="sm" variant="ghost" onClick={() => changeView({ filters: {}, page: 0 })}>
                {TABLE_TEXTS.clearFilters}
              </Button>
            ) : null}
          </div>
        ) : null}
        <div className="rb-table__scroll">
          <table className="rb-table" data-testid={`table-${block.id}`}>
            <thead>
              <tr>
                {visibleColumns.map((column) => (
                  <th key={column} aria-sort={current.sort?.column === column ? (current.sort.direction === "asc" ? "ascending" : "descending") : "none"}>
                    <button type="button" onClick={() => changeView({ sort: nextSort(current.sort, column) })}>
                      {column}
                      {current.sort?.column === column ? current.sort.direction === "asc" ? <ChevronUpIcon size={12} /> : <ExpandedIcon size={12} /> : null}
                    </button>
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((row, r) => (
                <tr key={r}>
                  {visibleColumns.map((column) => (
                    <td key={column}>
                      <TableCell value={row[columns.indexOf(column)]} onOpenFull={(value) => setFullValue({ value })} />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {pageCount > 1 ? (
          <div className="rb-table__pager">
            <span className="rb-muted">
              {loading ? TABLE_TEXTS.loadingPage(current.page + 1) : error ? TABLE_TEXTS.pageFailed(current.page + 1) : TABLE_TEXTS.showing(first, last, total)}
            </span>
            <Button size="sm" variant="outline" disabled={loading || current.page === 0} onClick={() => changeView({ page: current.page - 1 })}>
              {TABLE_TEXTS.previous}
            </Button>
            {visiblePages(current.page, pageCount).map((p) => (
              <Button key={p} size="sm" variant={p === current.page ? "default" : "outline"} disabled={loading} aria-current={p === current.page ? "page" : undefined} onClick={() => changeView({ page: p })}>
                {p + 1}
              </Button>
            ))}
            <Button size="sm" variant="outline" disabled={loading || current.page >= pageCount - 1} onClick={() => changeView({ page: current.page + 1 })}>
              {TABLE_TEXTS.next}
            </Button>
          </div>
        ) : null}
      </>
    );
  }

  return (
    <div className="rb-block rb-table-block">
      <BlockHeader {...blockHeaderProps(props, settings.openWithSaved)} subtitle={distinctSubtitle(block.description, block.title)} />
      {body}
      {fullValue ? <FullContentDialog value={fullValue.value} onClose={() => setFullValue(null)} /> : null}
      <BlockSettingsDialog open={settings.open} onOpenChange={settings.setOpen} title={TABLE_TEXTS.settingsTitle} description={TABLE_TEXTS.settingsDescription}>
        <SettingsField label={TABLE_TEXTS.description} htmlFor={`table-description-${block.id}`}>
          <Input id={`table-description-${block.id}`} value={block.description ?? ""} onChange={(event) => onConfigChange?.({ description: event.target.value })} />
        </SettingsField>
        <fieldset className="rb-fieldset">
          <legend>{TABLE_TEXTS.features}</legend>
          <label className="rb-check">
            <input type="checkbox" checked={formatting.enableColumnSelection === true} onChange={(event) => setFormatting({ enableColumnSelection: event.target.checked })} />
            {TABLE_TEXTS.columnSelection}
          </label>
          <label className="rb-check">
            <input type="checkbox" checked={formatting.enableColumnFilters === true} onChange={(event) => setFormatting({ enableColumnFilters: event.target.checked })} />
            {TABLE_TEXTS.columnFiltersOption}
          </label>
        </fieldset>
        <fieldset className="rb-fieldset">
          <legend>{TABLE_TEXTS.pagination}</legend>
          <label className="rb-check">
            <input type="checkbox" checked={paging} onChange={(event) => setFormatting({ enableFullDatasetPagination: event.target.checked })} />
            {TABLE_TEXTS.fullPagination}
          </label>
          <SettingsField label={TABLE_TEXTS.defaultPageSize} htmlFor={`table-page-size-${block.id}`}>
            <Input
              id={`table-page-size-${block.id}`}
              type="number"
              min={1}
              max={100}
              value={String(readPageSize(formatting.defaultPageSize))}
              onChange={(event) => setFormatting({ defaultPageSize: readPageSize(Number(event.target.value)) })}
            />
          </SettingsField>
        </fieldset>
        <QueryDraftField id={`table-query-${block.id}`} placeholder={TABLE_TEXTS.queryPlaceholder} settings={settings} />
        <DraftButtons settings={settings} applyLabel={TABLE_TEXTS.apply} onApply={(draft) => onConfigChange?.({ duckdb_query: draft })} />
      </BlockSettingsDialog>
    </div>
  );
}
