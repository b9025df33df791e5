// File imports: the plan of an upload, the import task and its cancel.
import { BACKEND_ENDPOINTS, segments } from "../endpoints.ts";
import type { ImportPlanReply, ImportStartReply, TaskAbortReply } from "../replies.ts";
import type { TransportClass } from "../transport.ts";

/** How the backend reads the uploaded file. */
interface ImportPlanConfig {
  file_format: string;
  collection_name: string;
  delimiter?: string;
  import_mode?: string;
  json_type?: string;
}

/** The plan's reading, with what the import changes on the way in. */
interface ImportConfig extends ImportPlanConfig {
  field_renames?: Record<string, string>;
  type_conversions?: Record<string, string>;
  batch_size?: number;
  ignore_errors?: boolean;
}

export function withImports<Base extends TransportClass>(base: Base) {
  return class extends base {
    generateImportPlan(
      connectionId: string,
      database: string,
      file: Blob,
      config: ImportPlanConfig,
    ): Promise<ImportPlanReply> {
      return this.upload(
        `${BACKEND_ENDPOINTS.DATA}${segments(connectionId, database, "import-plan")}`,
        file,
        config,
        "Failed to generate import plan",
      );
    }

    startImport(
      connectionId: string,
      database: string,
      file: Blob,
      config: ImportConfig,
    ): Promise<ImportStartReply> {
      return this.upload(`${BACKEND_ENDPOINTS.DATA}${segments(connectionId, database, "import")}`, file, config, "Failed to start import");
    }

    cancelImport(connectionId: string, taskId: string): Promise<TaskAbortReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.DATA}${segments(connectionId, "import", taskId, "cancel")}`,
        undefined,
        "Failed to cancel import",
      );
    }
  };
}
