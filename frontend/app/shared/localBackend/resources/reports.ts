// Report generation and the data sources reports read.
import { BACKEND_ENDPOINTS, segments } from "../endpoints.ts";
import type { DataSourceAnalysisReply, DataSourceGenerationReply, PlanCheckReply, ReportTaskReply } from "../replies.ts";
import type { JsonBody, TransportClass } from "../transport.ts";

export function withReports<Base extends TransportClass>(base: Base) {
  return class extends base {
    generateReport(connectionId: string, plan: JsonBody): Promise<ReportTaskReply> {
      return this.json("POST", `${BACKEND_ENDPOINTS.REPORTS}${segments(connectionId, "generate")}`, plan, "Failed to generate report");
    }

    analyzeQueryForDataSource(connectionId: string, queryRequest: JsonBody): Promise<DataSourceAnalysisReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.DATA_SOURCES}${segments(connectionId, "analyze")}`,
        queryRequest,
        "Failed to analyze query for data source",
      );
    }

    generateDataSource(connectionId: string, plan: JsonBody): Promise<DataSourceGenerationReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.DATA_SOURCES}${segments(connectionId, "generate")}`,
        plan,
        "Failed to generate data source",
      );
    }

    validateDataSourcePlan(plan: JsonBody): Promise<PlanCheckReply> {
      return this.json("POST", `${BACKEND_ENDPOINTS.DATA_SOURCES}/validate`, plan, "Failed to validate data source plan");
    }
  };
}
