import { useMemo } from "react";
import { Input } from "../../../app/shared/ui/Input.tsx";
import { useReportBlockTheme } from "./blockTheme.ts";
import { BlockHeader, blockHeaderProps, distinctSubtitle } from "./BlockHeader.tsx";
import { BlockSettingsDialog, DraftButtons, QueryDraftField, SettingsField, useSettingsDraft } from "./BlockSettingsDialog.tsx";
import type { QueryBlockProps } from "./blockTypes.ts";
import { ChartCanvas } from "./ChartCanvas.tsx";
import { CHART_TYPES, shapeChartData, type ChartType } from "./chartData.ts";
import { useBlockQuery } from "./useBlockQuery.ts";
import { useConfigOnCreate } from "./useConfigOnCreate.ts";

export const CHART_TEXTS = {
  loading: "Loading chart data...",
  configure: "Configure query to display chart",
  noData: "No data available",
  settingsTitle: "Chart settings",
  settingsDescription: "Choose the chart type, name it, and write the query that feeds it.",
  chartType: "Chart Type",
  chartTypePlaceholder: "Choose a chart type",
  title: "Title",
  titlePlaceholder: "Chart title",
  description: "Description",
  descriptionPlaceholder: "Chart description",
  queryPlaceholder: "SELECT label_column, value_column FROM your_table",
  update: "Update Chart",
} as const;

export const CHART_TYPE_LABELS: Record<ChartType, string> = {
  bar: "Bar chart",
  line: "Line chart",
  pie: "Pie chart",
  doughnut: "Doughnut chart",
};

export const CHART_HEIGHT_PX = 320;

export function ChartBlock(props: QueryBlockProps) {
  const { block, editable, onConfigChange, fillHeight } = props;
  const type = (CHART_TYPES as readonly string[]).includes(block.type) ? (block.type as ChartType) : "bar";
  const theme = useReportBlockTheme();
  const { result, error, loading } = useBlockQuery(props);
  const settings = useSettingsDraft(block.duckdb_query ?? "");
  useConfigOnCreate(block, editable, settings.openWithSaved, onConfigChange);
  const shaped = useMemo(() => (result ? shapeChartData(type, result, theme) : null), [result, type, theme]);
  const hasQuery = (block.duckdb_query ?? "").trim() !== "";

  let body;
  if (!hasQuery) body = settings.open ? null : <p className="rb-muted">{CHART_TEXTS.configure}</p>;
  else if (loading && !result) body = <p className="rb-muted">{CHART_TEXTS.loading}</p>;
  else if (error) body = <p className="rb-error">{error}</p>;
  else if (!shaped || shaped.labels.length === 0) body = <p className="rb-muted">{CHART_TEXTS.noData}</p>;
  else
    body = (
      <div className="rb-chart__canvas" style={fillHeight ? { flex: 1, minHeight: 0 } : { height: CHART_HEIGHT_PX }} data-testid={`chart-${block.id}`}>
        <ChartCanvas type={type} shaped={shaped} theme={theme} label={block.title ?? CHART_TYPE_LABELS[type]} />
      </div>
    );

  return (
    <div className="rb-block rb-chart">
      <BlockHeader {...blockHeaderProps(props, settings.openWithSaved)} subtitle={distinctSubtitle(block.description, block.title)} typeBadge={CHART_TYPE_LABELS[type]} />
      {body}
      <BlockSettingsDialog open={settings.open} onOpenChange={settings.setOpen} title={CHART_TEXTS.settingsTitle} description={CHART_TEXTS.settingsDescription}>
        <SettingsField label={CHART_TEXTS.chartType} htmlFor={`chart-type-${block.id}`}>
          <select id={`chart-type-${block.id}`} className="tw-input" value={type} onChange={(event) => onConfigChange?.({ type: event.target.value })}>
            <option value="" disabled>
              {CHART_TEXTS.chartTypePlaceholder}
            </option>
            {CHART_TYPES.map((t) => (
              <option key={t} value={t}>
                {CHART_TYPE_LABELS[t]}
              </option>
            ))}
          </select>
        </SettingsField>
        <SettingsField label={CHART_TEXTS.title} htmlFor={`chart-title-${block.id}`}>
          <Input id={`chart-title-${block.id}`} placeholder={CHART_TEXTS.titlePlaceholder} value={block.title ?? ""} onChange={(event) => onConfigChange?.({ title: event.target.value })} />
        </SettingsField>
        <SettingsField label={CHART_TEXTS.description} htmlFor={`chart-description-${block.id}`}>
          <Input
            id={`chart-description-${block.id}`}
            placeholder={CHART_TEXTS.descriptionPlaceholder}
            value={block.description ?? ""}
            onChange={(event) => onConfigChange?.({ description: event.target.value })}
          />
        </SettingsField>
        <QueryDraftField id={`chart-query-${block.id}`} placeholder={CHART_TEXTS.queryPlaceholder} settings={settings} />
        <DraftButtons settings={settings} applyLabel={CHART_TEXTS.update} onApply={(draft) => onConfigChange?.({ duckdb_query: draft })} />
      </BlockSettingsDialog>
    </div>
  );
}
