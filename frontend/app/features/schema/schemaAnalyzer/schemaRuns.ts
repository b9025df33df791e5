// Numbered schema runs: a reply counts only while its run is the newest, the view is mounted
// and the tab still shows the connection and database the run was for.
import { errorMessageOf, mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { intakeSchema, type SchemaModel } from "./schemaModel.ts";

export const PROGRESS_STEP = 10;
export const PROGRESS_EVERY_MS = 200;
export const PROGRESS_CAP = 90;
export const SCHEMA_FAILED = "Failed to generate schema";

export interface RunTarget {
  connectionId: string;
  database: string;
}

export interface RunCallbacks {
  onProgress: (progress: number) => void;
  onSchema: (schema: SchemaModel, sampleSize: number) => void;
  onError: (message: string) => void;
  onSettled: () => void;
}

export class SchemaRunner {
  private runNumber = 0;
  private mounted = true;
  private target: RunTarget | null = null;
  private lastSuccess: RunTarget | null = null;
  running = false;

  /** The tab's connection or database changed: older runs no longer count. */
  retarget(target: RunTarget): void {
    const previous = this.target;
    if (previous && previous.connectionId === target.connectionId && previous.database === target.database) return;
    this.target = { ...target };
    if (previous) {
      this.runNumber += 1;
      this.running = false;
    }
  }

  unmount(): void {
    this.mounted = false;
    this.runNumber += 1;
  }

  async run(sampleSize: number, force: boolean, callbacks: RunCallbacks): Promise<void> {
    const target = this.target;
    if (!target || !this.mounted || this.running || !target.database) return;
    const run = ++this.runNumber;
    const current = () => this.mounted && run === this.runNumber && this.target === target;
    this.running = true;
    let progress = 0;
    callbacks.onProgress(0);
    const timer = setInterval(() => {
      progress = Math.min(PROGRESS_CAP, progress + PROGRESS_STEP);
      if (current()) callbacks.onProgress(progress);
    }, PROGRESS_EVERY_MS);
    const elsewhere =
      this.lastSuccess !== null &&
      (this.lastSuccess.connectionId !== target.connectionId || this.lastSuccess.database !== target.database);
    try {
      const reply = await mongoServiceClient.generateDatabaseSchema(target.connectionId, target.database, sampleSize, force || elsewhere);
      if (!current()) return;
      callbacks.onProgress(100);
      this.lastSuccess = target;
      callbacks.onSchema(intakeSchema(reply), sampleSize);
    } catch (error) {
      if (current()) callbacks.onError(errorMessageOf(error) || SCHEMA_FAILED);
    } finally {
      clearInterval(timer);
      if (current()) {
        this.running = false;
        callbacks.onSettled();
      }
    }
  }
}
