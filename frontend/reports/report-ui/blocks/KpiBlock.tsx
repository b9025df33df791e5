import { Input } from "../../../app/shared/ui/Input.tsx";
import { BlockHeader, blockHeaderProps, distinctSubtitle } from "./BlockHeader.tsx";
import { BlockSettingsDialog, DraftButtons, QueryDraftField, SettingsField, useSettingsDraft } from "./BlockSettingsDialog.tsx";
import type { QueryBlockProps } from "./blockTypes.ts";
import { changeBadgeText, formatKpiValue, guessKpiUnit, kpiChange, readKpiResult, type KpiFormat, type KpiUnit } from "./kpi.ts";
import { Sparkline } from "./Sparkline.tsx";
import { useBlockQuery } from "./useBlockQuery.ts";
import { useConfigOnCreate } from "./useConfigOnCreate.ts";

export const KPI_TEXTS = {
  noQuery: "No query yet",
  previously: " previously",
  settingsTitle: "KPI settings",
  settingsDescription: "Name the metric and write the query that produces its value.",
  description: "Description",
  descriptionPlaceholder: "e.g., Total Revenue, Active Users, etc.",
  queryPlaceholder: "SELECT COUNT(*) FROM '{{DATASET}}'",
  queryHint:
    "One row, one column for a plain value. Add a second column for a comparison (shown as a change), or return one row per period for a trend line.",
  unit: "Unit",
  currency: "Currency code",
  currencyPlaceholder: "USD",
  decimals: "Decimals",
  decimalsPlaceholder: "auto",
  comparisonLabel: "Comparison label",
  comparisonPlaceholder: "vs last month",
  riseIsBad: "A rise is bad",
  apply: "Apply Query",
} as const;

const UNIT_LABELS: Record<KpiUnit, string> = { number: "Number", currency: "Currency", percent: "Percent" };
const SUBTITLE_FROM_PX = 56;
const SPARKLINE_FROM_PX = 92;

function kpiFormat(formatting: Record<string, unknown> | undefined, firstColumn: string | undefined): KpiFormat {
  const f = formatting ?? {};
  const unit = f.unit === "number" || f.unit === "currency" || f.unit === "percent" ? f.unit : guessKpiUnit(firstColumn);
  const format: KpiFormat = { unit };
  if (typeof f.currency === "string" && f.currency) format.currency = f.currency;
  if (typeof f.decimals === "number") format.decimals = f.decimals;
  if (typeof f.compactFrom === "number") format.compactFrom = f.compactFrom;
  if (typeof f.prefix === "string") format.prefix = f.prefix;
  if (typeof f.suffix === "string") format.suffix = f.suffix;
  return format;
}

export function KpiBlock(props: QueryBlockProps & { cellHeight?: number | undefined }) {
  const { block, editable, onConfigChange, cellHeight } = props;
  const { result, error, loading } = useBlockQuery(props);
  const settings = useSettingsDraft(block.duckdb_query ?? "");
  useConfigOnCreate(block, editable, settings.openWithSaved, onConfigChange);

  const formatting = block.formatting ?? {};
  const format = kpiFormat(formatting, result?.columns[0]);
  const reading = readKpiResult(result?.data);
  const change = kpiChange(reading.value, reading.previous, formatting.higherIsWorse === true);
  const subtitle = distinctSubtitle(block.description, block.title) ?? (typeof formatting.comparisonLabel === "string" ? formatting.comparisonLabel : "");
  const hasQuery = (block.duckdb_query ?? "").trim() !== "";
  const setFormatting = (changes: Record<string, unknown>) => onConfigChange?.({ formatting: { ...formatting, ...changes } });
  const unitSet = formatting.unit === "number" || formatting.unit === "currency" || formatting.unit === "percent" ? formatting.unit : format.unit!;

  return (
    <div className="rb-block rb-kpi">
      <BlockHeader {...blockHeaderProps(props, settings.openWithSaved)} />
      {!hasQuery ? (
        <p className="rb-muted">{KPI_TEXTS.noQuery}</p>
      ) : loading && !result ? (
        <div className="rb-kpi__pulse" data-testid={`kpi-loading-${block.id}`} />
      ) : error ? (
        <p className="rb-error" title={error}>
          {error}
        </p>
      ) : (
        <div className="rb-kpi__body">
          <div className="rb-kpi__line">
            <span className="rb-kpi__value" data-testid={`kpi-value-${block.id}`}>
              {formatKpiValue(reading.value, format)}
            </span>
            {change ? (
              <span
                className={`rb-kpi__change rb-kpi__change--${change.direction === "flat" ? "neutral" : change.good ? "good" : "bad"}`}
                title={`${formatKpiValue(reading.previous, format)}${KPI_TEXTS.previously}`}
              >
                {changeBadgeText(change)}
              </span>
            ) : null}
          </div>
          {subtitle && (cellHeight === undefined || cellHeight >= SUBTITLE_FROM_PX) ? <p className="rb-kpi__subtitle">{subtitle}</p> : null}
          {cellHeight === undefined || cellHeight >= SPARKLINE_FROM_PX ? <Sparkline series={reading.series} bad={change !== null && !change.good} /> : null}
        </div>
      )}
      <BlockSettingsDialog open={settings.open} onOpenChange={settings.setOpen} title={KPI_TEXTS.settingsTitle} description={KPI_TEXTS.settingsDescription}>
        <SettingsField label={KPI_TEXTS.description} htmlFor={`kpi-description-${block.id}`}>
          <Input
            id={`kpi-description-${block.id}`}
            placeholder={KPI_TEXTS.descriptionPlaceholder}
            value={block.description ?? ""}
            onChange={(event) => onConfigChange?.({ description: event.target.value })}
          />
        </SettingsField>
        <QueryDraftField id={`kpi-query-${block.id}`} placeholder={KPI_TEXTS.queryPlaceholder} hint={KPI_TEXTS.queryHint} settings={settings} />
        <SettingsField label={KPI_TEXTS.unit} htmlFor={`kpi-unit-${block.id}`}>
          <select id={`kpi-unit-${block.id}`} className="tw-input" value={unitSet} onChange={(event) => setFormatting({ unit: event.target.value })}>
            {(Object.keys(UNIT_LABELS) as KpiUnit[]).map((unit) => (
              <option key={unit} value={unit}>
                {UNIT_LABELS[unit]}
              </option>
            ))}
          </select>
        </SettingsField>
        {unitSet === "currency" ? (
          <SettingsField label={KPI_TEXTS.currency} htmlFor={`kpi-currency-${block.id}`}>
            <Input
              id={`kpi-currency-${block.id}`}
              placeholder={KPI_TEXTS.currencyPlaceholder}
              maxLength={3}
              value={typeof formatting.currency === "string" ? formatting.currency : ""}
              onChange={(event) => setFormatting({ currency: event.target.value.toUpperCase().replace(/[^A-Z]/g, "").slice(0, 3) })}
            />
          </SettingsField>
        ) : (
          <SettingsField label={KPI_TEXTS.decimals} htmlFor={`kpi-decimals-${block.id}`}>
            <Input
              id={`kpi-decimals-${block.id}`}
              type="number"
              min={0}
              max={4}
              placeholder={KPI_TEXTS.decimalsPlaceholder}
              value={typeof formatting.decimals === "number" ? String(formatting.decimals) : ""}
              onChange={(event) => {
                const text = event.target.value.trim();
                const number = Math.round(Number(text));
                setFormatting({ decimals: text === "" || !Number.isFinite(number) ? undefined : Math.min(4, Math.max(0, number)) });
              }}
            />
          </SettingsField>
        )}
        <SettingsField label={KPI_TEXTS.comparisonLabel} htmlFor={`kpi-comparison-${block.id}`}>
          <Input
            id={`kpi-comparison-${block.id}`}
            placeholder={KPI_TEXTS.comparisonPlaceholder}
            value={typeof formatting.comparisonLabel === "string" ? formatting.comparisonLabel : ""}
            onChange={(event) => setFormatting({ comparisonLabel: event.target.value })}
          />
        </SettingsField>
        <label className="rb-check">
          <input type="checkbox" checked={formatting.higherIsWorse === true} onChange={(event) => setFormatting({ higherIsWorse: event.target.checked })} />
          {KPI_TEXTS.riseIsBad}
        </label>
        <DraftButtons settings={settings} applyLabel={KPI_TEXTS.apply} onApply={(draft) => onConfigChange?.({ duckdb_query: draft })} />
      </BlockSettingsDialog>
    </div>
  );
}
