import { memo } from "react";
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { Button } from "../../../shared/ui/Button.tsx";
import { Switch } from "../../../shared/ui/Switch.tsx";
import type { AggregationStage } from "./stageList.ts";
import { CloseIcon, DragHandleIcon, WarningIcon } from "../../../shared/ui/icons.tsx";

export const STAGE_LIST_TEXTS = {
  addStage: "Add Stage",
  heading: "Pipeline Stages",
  stage: (n: number) => `Stage ${n}`,
  enable: (n: number) => `Enable stage ${n}`,
  remove: (n: number) => `Remove stage ${n}`,
  drag: (n: number) => `Move stage ${n}`,
} as const;

export interface StageListProps {
  stages: readonly AggregationStage[];
  selectedId: string | null;
  isRunning: boolean;
  onAdd: () => void;
  onSelect: (id: string) => void;
  onRemove: (id: string) => void;
  onToggle: (id: string, enabled: boolean) => void;
  onMove: (from: number, to: number) => void;
}

export const StageList = memo(function StageList({ stages, selectedId, isRunning, onAdd, onSelect, onRemove, onToggle, onMove }: StageListProps) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }), useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }));
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    // The order is fixed while a run is on its way.
    if (isRunning || !over || active.id === over.id) return;
    const from = stages.findIndex((s) => s.id === active.id);
    const to = stages.findIndex((s) => s.id === over.id);
    if (from >= 0 && to >= 0) onMove(from, to);
  };
  return (
    <aside className="tw-stage-list" aria-label={STAGE_LIST_TEXTS.heading} style={{ height: "100%", overflow: "auto" }}>
      <Button size="sm" onClick={onAdd}>
        {STAGE_LIST_TEXTS.addStage}
      </Button>
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
        <SortableContext items={stages.map((s) => s.id)} strategy={verticalListSortingStrategy}>
          <ol>
            {stages.map((stage, index) => (
              <StageItem
                key={stage.id}
                stage={stage}
                number={index + 1}
                selected={stage.id === selectedId}
                locked={isRunning}
                onSelect={onSelect}
                onRemove={onRemove}
                onToggle={onToggle}
              />
            ))}
          </ol>
        </SortableContext>
      </DndContext>
    </aside>
  );
});

interface StageItemProps {
  stage: AggregationStage;
  number: number;
  selected: boolean;
  locked: boolean;
  onSelect: (id: string) => void;
  onRemove: (id: string) => void;
  onToggle: (id: string, enabled: boolean) => void;
}

const StageItem = memo(function StageItem({ stage, number, selected, locked, onSelect, onRemove, onToggle }: StageItemProps) {
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: stage.id, disabled: locked });
  return (
    <li
      ref={setNodeRef}
      data-testid="aggregation-stage"
      aria-current={selected ? "true" : undefined}
      className={selected ? "tw-stage-list__item tw-stage-list__item--selected" : "tw-stage-list__item"}
      style={{ transform: transform ? `translate3d(${transform.x}px, ${transform.y}px, 0)` : undefined, transition, opacity: stage.enabled ? 1 : 0.5 }}
      onClick={() => onSelect(stage.id)}
    >
      <span aria-label={STAGE_LIST_TEXTS.drag(number)} className="tw-stage-list__handle" {...attributes} {...listeners}>
        <DragHandleIcon />
      </span>
      {/* On a narrow list the operator goes under the number rather than being cut. */}
      <span className="tw-stage-list__name">
        <span>{STAGE_LIST_TEXTS.stage(number)}</span> <strong>{stage.operator}</strong>
      </span>
      {stage.error ? <span role="img" aria-label={stage.error} title={stage.error}><WarningIcon className="tw-stage-list__warning" /></span> : null}
      <Switch aria-label={STAGE_LIST_TEXTS.enable(number)} checked={stage.enabled} onCheckedChange={(on) => onToggle(stage.id, on)} onClick={(e) => e.stopPropagation()} />
      <Button
        size="sm"
        variant="ghost"
        aria-label={STAGE_LIST_TEXTS.remove(number)}
        onClick={(e) => {
          e.stopPropagation();
          onRemove(stage.id);
        }}
      >
        <CloseIcon />
      </Button>
    </li>
  );
});
