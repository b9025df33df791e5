// Debounced checks of an aggregation tab: each stage 1000 ms after its last edit, the whole
// pipeline 1500 ms after the last change of the list, so typing never parses per keystroke.
// The parser answers later, off the page's thread; an answer for text or a list that has
// changed since is dropped.
import { stageError, tryBuild, type AggregationStage } from "./stageList.ts";

export const STAGE_CHECK_DELAY_MS = 1000;
export const PIPELINE_CHECK_DELAY_MS = 1500;

export interface ValidationSink {
  /** The current list, read when a timer fires. */
  stages: () => readonly AggregationStage[];
  setStageError: (id: string, error: string) => void;
  setPipelineError: (error: string | null) => void;
}

export class PipelineValidation {
  private stageTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private pipelineTimer: ReturnType<typeof setTimeout> | null = null;
  private pipelineRound = 0;
  private disposed = false;

  constructor(
    private readonly collection: string,
    private readonly sink: ValidationSink,
  ) {}

  /** A stage's text changed: it is checked alone once it has rested with that exact text. */
  stageEdited(id: string, text: string): void {
    this.clearStage(id);
    this.stageTimers.set(
      id,
      setTimeout(() => {
        this.stageTimers.delete(id);
        const stage = this.sink.stages().find((s) => s.id === id);
        if (!stage || stage.query !== text) return;
        void stageError(this.collection, stage).then((error) => {
          if (!this.disposed && this.sink.stages().find((s) => s.id === id)?.query === text) this.sink.setStageError(id, error);
        });
      }, STAGE_CHECK_DELAY_MS),
    );
  }

  listChanged(): void {
    if (this.pipelineTimer) clearTimeout(this.pipelineTimer);
    this.pipelineTimer = null;
    const round = ++this.pipelineRound;
    if (this.sink.stages().length === 0) {
      this.sink.setPipelineError(null);
      return;
    }
    this.pipelineTimer = setTimeout(() => {
      this.pipelineTimer = null;
      void tryBuild(this.collection, this.sink.stages()).then((built) => {
        if (!this.disposed && round === this.pipelineRound) this.sink.setPipelineError(built.error);
      });
    }, PIPELINE_CHECK_DELAY_MS);
  }

  clearStage(id: string): void {
    const timer = this.stageTimers.get(id);
    if (timer) clearTimeout(timer);
    this.stageTimers.delete(id);
  }

  dispose(): void {
    this.disposed = true;
    for (const timer of this.stageTimers.values()) clearTimeout(timer);
    this.stageTimers.clear();
    if (this.pipelineTimer) clearTimeout(this.pipelineTimer);
    this.pipelineTimer = null;
  }
}
