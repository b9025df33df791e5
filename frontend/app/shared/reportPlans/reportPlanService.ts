// Data source plans, kept in memory for the page's life: the local backend proposes typed fields
// for a query, the user edits them, the backend validates the plan and generates the dataset.
import { mongoServiceClient, type DataSourcePlanFieldReply as ServiceField, type DataSourcePlanReply as ServicePlan } from "../localBackend/index.ts";
import { encodeQueryParam } from "./queryParam.ts";
import { aggregationTypeOf, fieldTypeOf, formatExportFieldName, parquetType, roleOf, serviceType, type FieldRole, type FieldType } from "./planTypes.ts";

export const REPORT_PLAN_TEXTS = {
  analyzeFailed: "Failed to analyze query for report generation",
  createFailed: (message: string) => `Failed to create report plan: ${message}`,
  unknownError: "Unknown error",
  notFound: (id: string) => `Report plan with ID ${id} not found`,
  analysePlanFailed: (message: string) => `Failed to analyze report plan: ${message}`,
  generationFailed: (message: string) => `Failed to generate data_source: ${message}`,
  startFailed: "Failed to start generation",
  highCardinality: (unique: number) => `High cardinality field (${unique} unique values). Consider excluding or using as a filter.`,
  highNulls: (percent: string) => `High null percentage (${percent}%). Data quality may be affected.`,
  largeDataset: "Large dataset detected. Generation may take longer than usual.",
  fixErrors: "Fix validation errors before generating the report",
  reviewWarnings: "Review validation warnings to improve data quality",
  cardinality: "Consider excluding high cardinality fields or using them as filters",
  addFilters: "Consider adding filters to reduce dataset size for faster processing",
  looksGood: "Your report plan looks good and ready for generation",
  defaultName: "Data Source",
} as const;

export const SAMPLE_SIZE = 1000;
const LARGE_DATASET = 1_000_000;

export type QueryType = "find" | "aggregate";
export type SourceType = "collection" | "aggregation" | "shell";

export interface PlanField {
  originalFieldName: string;
  displayName: string;
  dataType: FieldType;
  exportFieldName: string;
  role: FieldRole;
  aggregationType: "sum" | "none";
  isRequired: boolean;
  sampleValues: unknown[];
  uniqueCount: number;
  nullCount: number;
  detectedType: FieldType;
}

export interface ValidationIssue {
  type: "warning" | "error";
  field: string;
  message: string;
  severity: "low" | "medium" | "high";
}

export interface PlanSourceContext {
  connectionId: string;
  database: string;
  collection: string;
  queryType: QueryType;
  query?: Record<string, unknown>;
  pipeline?: unknown[];
  limit?: number;
  skip?: number;
  sourceType?: SourceType;
}

export interface ReportPlan {
  id: string;
  fields: PlanField[];
  metadata: { estimatedRows: number; dataSize: string; processingTime: string; reportName: string; description: string };
  exportFormat: { fileName: string; parquetSchema: Record<string, string> };
  status: "analyzed";
  createdAt: string;
  lastModified: string;
  sourceContext: PlanSourceContext;
  validationIssues: ValidationIssue[];
}

export interface PlanAnalysis {
  success: boolean;
  rowCount: number;
  validationIssues: ValidationIssue[];
  estimatedGenerationTime: number;
  dataQualityScore: number;
  recommendations: string[];
}

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : REPORT_PLAN_TEXTS.unknownError);

export const fileNameOf = (name: string) => `${name.toLowerCase().replace(/\s+/g, "_")}.parquet`;
export const dataSizeOf = (megabytes: number) => `${(Number.isFinite(megabytes) ? megabytes : 0).toFixed(1)} MB`;
export const generationSeconds = (rows: number) => Math.floor(rows / 1000) + 10;
export const processingTimeOf = (rows: number) => `${generationSeconds(rows)} seconds`;
export const parquetSchemaOf = (fields: readonly PlanField[]) => Object.fromEntries(fields.map((f) => [f.exportFieldName, parquetType(f.dataType)]));

export function planFieldOf(field: ServiceField): PlanField {
  const dataType = fieldTypeOf(field.user_type);
  const detectedType = fieldTypeOf(field.detected_type ?? field.user_type);
  return {
    originalFieldName: field.field_path,
    displayName: field.display_name ?? field.field_path,
    dataType,
    exportFieldName: formatExportFieldName(field.field_path),
    role: roleOf(detectedType),
    aggregationType: aggregationTypeOf(dataType),
    isRequired: field.included !== false,
    sampleValues: field.sample_values ?? [],
    uniqueCount: field.unique_count ?? 0,
    nullCount: field.null_count ?? 0,
    detectedType,
  };
}

export function convertAPIReportPlan(reply: ServicePlan, context: PlanSourceContext, name: string, description?: string): ReportPlan {
  const fields = (reply.fields ?? []).map(planFieldOf);
  const rows = reply.estimated_documents ?? 0;
  return {
    id: reply.id,
    fields,
    metadata: {
      estimatedRows: rows,
      dataSize: dataSizeOf(reply.estimated_size_mb ?? 0),
      processingTime: processingTimeOf(rows),
      reportName: name,
      description: description || `Analytical report for ${name}`,
    },
    exportFormat: { fileName: fileNameOf(name), parquetSchema: parquetSchemaOf(fields) },
    status: "analyzed",
    createdAt: reply.created_at,
    lastModified: reply.created_at,
    sourceContext: context,
    validationIssues: [],
  };
}

export function planIssues(plan: Pick<ReportPlan, "fields" | "metadata">): ValidationIssue[] {
  const rows = plan.metadata.estimatedRows;
  const issues: ValidationIssue[] = [];
  for (const field of plan.fields) {
    if (rows > 0 && field.role === "dimension" && field.uniqueCount / rows > 0.8) {
      issues.push({ type: "warning", field: field.originalFieldName, message: REPORT_PLAN_TEXTS.highCardinality(field.uniqueCount), severity: "medium" });
    }
    if (rows > 0 && field.nullCount / rows > 0.5) {
      issues.push({ type: "warning", field: field.originalFieldName, message: REPORT_PLAN_TEXTS.highNulls(((field.nullCount / rows) * 100).toFixed(1)), severity: "low" });
    }
  }
  if (rows > LARGE_DATASET) issues.push({ type: "warning", field: "dataset", message: REPORT_PLAN_TEXTS.largeDataset, severity: "medium" });
  return issues;
}

export function calculateDataQualityScore(errors: number, warnings: number, fields: readonly PlanField[], rows: number): number {
  let score = 100 - 20 * errors - 10 * warnings;
  for (const field of fields) {
    const ratio = rows > 0 ? field.nullCount / rows : 0;
    if (ratio > 0.5) score -= 10;
    else if (ratio > 0.2) score -= 5;
  }
  return Math.min(100, Math.max(0, score));
}

export function generateRecommendations(errors: number, warnings: number, fields: readonly PlanField[], rows: number): string[] {
  const out: string[] = [];
  if (errors > 0) out.push(REPORT_PLAN_TEXTS.fixErrors);
  if (warnings > 0) out.push(REPORT_PLAN_TEXTS.reviewWarnings);
  if (rows > 0 && fields.some((f) => f.role === "dimension" && f.uniqueCount / rows > 0.8)) out.push(REPORT_PLAN_TEXTS.cardinality);
  if (rows > LARGE_DATASET) out.push(REPORT_PLAN_TEXTS.addFilters);
  if (out.length === 0) out.push(REPORT_PLAN_TEXTS.looksGood);
  return out;
}

/** The plan form for the backend: validation sends 0 for an unset limit or skip, generation null for an unset or zero one. */
export function planForm(plan: ReportPlan, purpose: "validation" | "generation"): Record<string, unknown> {
  const context = plan.sourceContext;
  const rows = plan.metadata.estimatedRows;
  const bound = (value: number | undefined) => (purpose === "validation" ? (value ?? 0) : value ? value : null);
  const find = context.queryType === "find";
  return {
    id: plan.id,
    created_at: new Date(plan.createdAt).toISOString(),
    fields: plan.fields.map((field) => ({
      field_path: field.originalFieldName,
      display_name: field.displayName,
      detected_type: serviceType(field.detectedType ?? field.dataType),
      user_type: serviceType(field.dataType),
      nullable: field.nullCount > 0,
      null_count: field.nullCount,
      null_percentage: rows > 0 ? field.nullCount / rows : 0,
      unique_count: field.uniqueCount,
      sample_values: field.sampleValues,
      stats: {},
      included: true,
    })),
    estimated_documents: rows,
    estimated_size_mb: parseFloat(plan.metadata.dataSize),
    sample_size: SAMPLE_SIZE,
    query_metadata: {
      database: context.database,
      collection: context.collection,
      query_type: context.queryType,
      projection: null,
      sort: null,
      ...(find
        ? { query: { ...(context.query ?? {}), limit: bound(context.limit), skip: bound(context.skip) } }
        : { pipeline: context.pipeline ?? null }),
    },
  };
}

export function inferSourceType(given: SourceType | undefined, context: PlanSourceContext): SourceType {
  return given ?? context.sourceType ?? (context.queryType === "aggregate" ? "aggregation" : "collection");
}

class ReportPlanService {
  private readonly plans = new Map<string, ReportPlan>();

  async createReportPlan(context: PlanSourceContext, name: string, description?: string): Promise<ReportPlan> {
    try {
      const find = context.queryType === "find";
      const query = { ...(context.query ?? {}), ...(context.limit !== undefined ? { limit: context.limit } : {}), ...(context.skip !== undefined ? { skip: context.skip } : {}) };
      const reply = await mongoServiceClient.analyzeQueryForDataSource(context.connectionId, {
        database: context.database,
        collection: context.collection,
        query_type: context.queryType,
        query: find ? encodeQueryParam(query) : "",
        ...(!find && Array.isArray(context.pipeline) ? { pipeline: encodeQueryParam(context.pipeline) } : {}),
        sample_size: SAMPLE_SIZE,
      });
      if (!reply?.success || !reply.report_plan) throw new Error(REPORT_PLAN_TEXTS.analyzeFailed);
      const plan = convertAPIReportPlan(reply.report_plan, context, name, description);
      plan.validationIssues = planIssues(plan);
      this.plans.set(plan.id, plan);
      return plan;
    } catch (error) {
      throw new Error(REPORT_PLAN_TEXTS.createFailed(messageOf(error)), { cause: error });
    }
  }

  getReportPlan(id: string): ReportPlan | undefined {
    return this.plans.get(id);
  }

  updateReportPlan(id: string, changes: Partial<Pick<ReportPlan, "fields" | "metadata">>): ReportPlan {
    const plan = this.plans.get(id);
    if (!plan) throw new Error(REPORT_PLAN_TEXTS.notFound(id));
    const next: ReportPlan = { ...plan, ...changes, lastModified: new Date().toISOString() };
    if (changes.fields) next.exportFormat = { ...plan.exportFormat, parquetSchema: parquetSchemaOf(changes.fields) };
    this.plans.set(id, next);
    return next;
  }

  async analyzePlan(id: string): Promise<PlanAnalysis> {
    try {
      const plan = this.plans.get(id);
      if (!plan) throw new Error(REPORT_PLAN_TEXTS.notFound(id));
      const reply = await mongoServiceClient.validateDataSourcePlan({ report_plan: planForm(plan, "validation") });
      const errors = reply?.errors ?? [];
      const warnings = reply?.warnings ?? [];
      const rows = plan.metadata.estimatedRows;
      return {
        success: reply?.valid === true,
        rowCount: rows,
        validationIssues: [
          ...errors.map((message): ValidationIssue => ({ type: "error", field: "general", message, severity: "high" })),
          ...warnings.map((message): ValidationIssue => ({ type: "warning", field: "general", message, severity: "medium" })),
        ],
        estimatedGenerationTime: generationSeconds(rows),
        dataQualityScore: calculateDataQualityScore(errors.length, warnings.length, plan.fields, rows),
        recommendations: generateRecommendations(errors.length, warnings.length, plan.fields, rows),
      };
    } catch (error) {
      throw new Error(REPORT_PLAN_TEXTS.analysePlanFailed(messageOf(error)), { cause: error });
    }
  }

  async generateReport(
    id: string,
    connectionId: string,
    name: string,
    description: string,
    options: { sourceType?: SourceType; existingDataSourceId?: string | null } = {},
  ): Promise<{ taskId: string; dataSourceId: string }> {
    try {
      const plan = this.plans.get(id);
      if (!plan) throw new Error(REPORT_PLAN_TEXTS.notFound(id));
      const reply = await mongoServiceClient.generateDataSource(connectionId, {
        report_plan: planForm(plan, "generation"),
        name: name || REPORT_PLAN_TEXTS.defaultName,
        description,
        source_type: inferSourceType(options.sourceType, plan.sourceContext),
        database_name: plan.sourceContext.database,
        collection_name: plan.sourceContext.collection || null,
        ...(options.existingDataSourceId ? { data_source_id: options.existingDataSourceId } : {}),
      });
      if (!reply || !["success", "queued", "processing"].includes(String(reply.status))) throw new Error(reply?.message || REPORT_PLAN_TEXTS.startFailed);
      return { taskId: String(reply.task_id), dataSourceId: String(reply.data_source_id ?? "") };
    } catch (error) {
      throw new Error(REPORT_PLAN_TEXTS.generationFailed(messageOf(error)), { cause: error });
    }
  }
}

export const reportPlanService = new ReportPlanService();
