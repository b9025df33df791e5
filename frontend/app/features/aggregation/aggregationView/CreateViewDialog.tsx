import { useEffect, useState } from "react";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import type { PipelineStage } from "../../../shared/shellParser/pipelineText.ts";
import { tryBuild, type BuildResult } from "./stageList.ts";

export const CREATE_VIEW_TEXTS = {
  title: "Create View",
  subtitle: "Create a MongoDB view from your aggregation pipeline",
  heading: "Create View from Pipeline",
  nameLabel: "View Name",
  namePlaceholder: "Enter view name",
  summary: (n: number) => `This will create a MongoDB view using your pipeline with ${n} enabled stage(s).`,
  cancel: "Cancel",
  submit: "Create View",
  creating: "Creating...",
  nameRequired: "Please enter a view name",
  created: (name: string) => `View "${name}" created successfully`,
  failed: "Failed to create view",
} as const;

export interface CreateViewDialogProps {
  open: boolean;
  onClose: () => void;
  connectionId: string;
  database: string;
  collection: string;
  stages: readonly PipelineStage[];
}

export function CreateViewDialog({ open, onClose, connectionId, database, collection, stages }: CreateViewDialogProps) {
  const [name, setName] = useState("");
  const [creating, setCreating] = useState(false);
  const enabled = stages.filter((stage) => stage.enabled).length;
  // The build of the stages shown; null while they are being read.
  const [checked, setChecked] = useState<{ collection: string; stages: readonly PipelineStage[]; result: BuildResult } | null>(null);
  useEffect(() => {
    let current = true;
    void tryBuild(collection, stages).then((result) => current && setChecked({ collection, stages, result }));
    return () => {
      current = false;
    };
  }, [collection, stages]);
  const built = checked?.collection === collection && checked.stages === stages ? checked.result : null;

  const submit = async () => {
    const viewName = name.trim();
    if (viewName === "") {
      toast({ title: CREATE_VIEW_TEXTS.nameRequired, variant: "destructive" });
      return;
    }
    // An empty pipeline in place of one that cannot be built would view the whole collection.
    if (built === null || built.error !== null) return;
    setCreating(true);
    try {
      await mongoServiceClient.createView(connectionId, { database, collection, view_name: viewName, pipeline: built.pipeline });
      toast({ title: CREATE_VIEW_TEXTS.created(viewName) });
      useConnectionStore
        .getState()
        .refreshConnection(connectionId)
        .catch((error: unknown) => console.warn("refreshing the databases after a new view failed", error));
      setName("");
      onClose();
    } catch (error) {
      toast({ title: CREATE_VIEW_TEXTS.failed, description: (error instanceof Error && error.message) || CREATE_VIEW_TEXTS.failed, variant: "destructive" });
    } finally {
      setCreating(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : onClose())}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{CREATE_VIEW_TEXTS.title}</DialogTitle>
          <DialogDescription>{CREATE_VIEW_TEXTS.subtitle}</DialogDescription>
        </DialogHeader>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <h3>{CREATE_VIEW_TEXTS.heading}</h3>
          <label>
            <span>{CREATE_VIEW_TEXTS.nameLabel}</span>
            <Input aria-label={CREATE_VIEW_TEXTS.nameLabel} placeholder={CREATE_VIEW_TEXTS.namePlaceholder} value={name} onChange={(e) => setName(e.target.value)} autoFocus />
          </label>
          <p>{CREATE_VIEW_TEXTS.summary(enabled)}</p>
          {built !== null && built.error !== null ? (
            <p role="alert" data-testid="create-view-pipeline-error">
              {built.error}
            </p>
          ) : null}
          <DialogFooter>
            <Button type="button" variant="outline" onClick={onClose}>
              {CREATE_VIEW_TEXTS.cancel}
            </Button>
            <Button type="submit" disabled={creating || name.trim() === "" || built === null || built.error !== null}>
              {creating ? CREATE_VIEW_TEXTS.creating : CREATE_VIEW_TEXTS.submit}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
