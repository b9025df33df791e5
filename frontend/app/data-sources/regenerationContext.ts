// What the planning wizard needs to make a query source again: its connection, place and the
// query or pipeline it was made from, as the cloud keeps them.
import type { WizardContext } from "../features/dataSources/wizard/PlanningWizard.tsx";
import type { SourceType } from "../shared/reportPlans/reportPlanService.ts";
import type { DataSourceRecord } from "../shared/dataSources/dataSourceService.ts";

type Json = Record<string, unknown>;
const object = (value: unknown): Json | undefined => (typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : undefined);
const count = (value: unknown) => (typeof value === "number" && Number.isInteger(value) && value > 0 ? value : 0);

export function regenerationOf(source: DataSourceRecord): { sourceType: SourceType; context: WizardContext } {
  const meta = (source.query_metadata ?? {}) as Json;
  const query = object(meta.query) ?? {};
  const pipeline = Array.isArray(meta.pipeline) ? meta.pipeline : undefined;
  const sourceType: SourceType = source.source_type === "aggregation" || source.source_type === "shell" ? source.source_type : "collection";
  return {
    sourceType,
    context: {
      connectionId: source.connection_id ?? "",
      database: source.database_name ?? String(meta.database ?? ""),
      collection: source.collection_name ?? String(meta.collection ?? ""),
      ...(pipeline ? { pipeline } : {}),
      query: { filter: object(query.filter) ?? {}, projection: object(query.projection) ?? {}, sort: object(query.sort) ?? {} },
      limit: count(meta.limit ?? query.limit),
      skip: count(meta.skip ?? query.skip),
    },
  };
}
