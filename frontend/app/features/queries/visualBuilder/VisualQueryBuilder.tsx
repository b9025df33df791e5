// The visual query builder of a collection tab: condition groups, sort, pagination and
// projection, edited with the mouse and the keyboard and kept in the tab's query sync state.
import { useState, type DragEvent, type ReactNode } from "react";
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { useQuerySyncStore } from "../../../queryKit/stores/querySyncStore.ts";
import {
  FIELD_TYPES,
  convertValueOnTypeChange,
  emptyGroup,
  guessTypeFromFieldName,
  isGroup,
  localDateTimeText,
  newItemId,
  typeLabel,
  type Condition,
  type ConditionGroup,
  type FieldType,
  type Operator,
  type ProjectionEntry,
  type SortEntry,
  type VisualQuery,
} from "../../../queryKit/visualQueryCodec/visualQueryCodec.ts";
import { conditionFromDrop, projectionFromDrop, readDraggedField, sortFromDrop, DRAG_DATA_TYPE } from "./builderDrops.ts";
import { CollapsedIcon, ExpandedIcon, DragHandleIcon } from "../../../shared/ui/icons.tsx";

export const BUILDER_TEXTS = {
  heading: "Visual Query Builder",
  match: "$match",
  matchNote: "(Filter)",
  sort: "$sort",
  sortNote: "(Order)",
  pagination: "Pagination",
  paginationNote: "(Limit & Skip)",
  projection: "Projection",
  projectionNote: "(Field Selection)",
  collapse: "Collapse group",
  expand: "Expand group",
  matchAll: "Match all conditions",
  matchAny: "Match any condition",
  removeGroup: "Remove group",
  noConditions: "No conditions yet. Add a condition or drag fields here.",
  dropHere: "Drag fields here",
  dropNow: "Drop to add condition",
  addCondition: "Add Condition",
  addGroup: "Add Group",
  fieldName: "Field name",
  noField: "No field found.",
  dataType: "Data type",
  dataTypeTooltip: "The MongoDB/BSON data type for this field",
  operator: "Operator",
  delete: "Delete",
  remove: "Remove",
  noSort: "Drag fields here or add a sort field to specify ordering.",
  addSort: "Add Sort Field",
  limit: "Limit",
  limitPlaceholder: "Enter limit...",
  skip: "Skip",
  skipPlaceholder: "Enter skip...",
  noProjection: "Drag fields here or add projection fields to include/exclude.",
  addProjection: "Add Projection Field",
  include: "Include",
  exclude: "Exclude",
} as const;

const OPERATOR_LABELS: Array<[Operator, string]> = [
  ["eq", "="],
  ["gt", ">"],
  ["lt", "<"],
  ["gte", ">="],
  ["lte", "<="],
  ["ne", "!="],
  ["in", "in"],
  ["nin", "not in"],
];

// Placeholder and hint of each value editor.
const VALUE_HINTS: Record<Exclude<FieldType, "boolean" | "date" | "regex" | "null">, [string, string]> = {
  integer: ["integer value", "NumberInt() or NumberLong()"],
  number: ["numeric value", "JavaScript Number"],
  decimal128: ["decimal value", "NumberDecimal() for high precision"],
  objectId: ["24 character hex string", "MongoDB ObjectId (24 hex chars)"],
  timestamp: ["seconds since epoch", "MongoDB Timestamp"],
  binary: ["base64 encoded data", "BinData in base64 format"],
  string: ["value", "String value"],
};

const DRAG_START_DISTANCE_PX = 8;
const FIELD_SUGGESTION_LIMIT = 50;

type Item = Condition | ConditionGroup;

function useBuilderSensors() {
  return useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: DRAG_START_DISTANCE_PX } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
}

/** A vertical list whose rows move by dragging or by keyboard (space, arrows, space). */
function SortableList<T extends { id: string }>({ items, onReorder, label, children }: { items: T[]; onReorder: (items: T[]) => void; label: string; children: (item: T) => ReactNode }) {
  const sensors = useBuilderSensors();
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    const from = items.findIndex((item) => item.id === active.id);
    const to = items.findIndex((item) => item.id === over.id);
    if (from >= 0 && to >= 0) onReorder(arrayMove(items, from, to));
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={items.map((item) => item.id)} strategy={verticalListSortingStrategy}>
        <ul aria-label={label} className="tw-builder__list">
          {items.map((item) => (
            <SortableRow key={item.id} id={item.id}>
              {children(item)}
            </SortableRow>
          ))}
        </ul>
      </SortableContext>
    </DndContext>
  );
}

function SortableRow({ id, children }: { id: string; children: ReactNode }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id });
  return (
    <li
      ref={setNodeRef}
      className="tw-builder__row"
      style={{ transform: transform ? `translate3d(${transform.x}px, ${transform.y}px, 0)` : undefined, transition, opacity: isDragging ? 0.6 : 1 }}
    >
      <button type="button" className="tw-builder__handle" aria-label="Reorder" {...attributes} {...listeners}>
        <DragHandleIcon />
      </button>
      {children}
    </li>
  );
}

/** Highlights while a dragged field hovers; a drop hands the field to `onField`. */
function useFieldDrop(onField: (field: ReturnType<typeof readDraggedField> & object) => void) {
  const [hovered, setHovered] = useState(false);
  const handlers = {
    onDragOver: (event: DragEvent<HTMLElement>) => {
      if (!event.dataTransfer.types.includes(DRAG_DATA_TYPE)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
      setHovered(true);
    },
    onDragLeave: () => setHovered(false),
    onDrop: (event: DragEvent<HTMLElement>) => {
      setHovered(false);
      const dropped = readDraggedField(event.dataTransfer);
      if (!dropped) return;
      event.preventDefault();
      event.stopPropagation();
      onField(dropped);
    },
  };
  return { hovered, handlers };
}

function FieldInput({ value, fields, onChange }: { value: string; fields: string[]; onChange: (value: string) => void }) {
  const [open, setOpen] = useState(false);
  const needle = value.toLowerCase();
  const matches = fields.filter((name) => name.toLowerCase().includes(needle)).slice(0, FIELD_SUGGESTION_LIMIT);
  return (
    <label className="tw-builder__field">
      <span>{BUILDER_TEXTS.fieldName}</span>
      <input
        aria-label={BUILDER_TEXTS.fieldName}
        role="combobox"
        aria-expanded={open}
        aria-autocomplete="list"
        value={value}
        onFocus={() => setOpen(true)}
        onBlur={() => setOpen(false)}
        onKeyDown={(event) => event.key === "Escape" && setOpen(false)}
        onChange={(event) => {
          onChange(event.target.value);
          setOpen(true);
        }}
      />
      {open ? (
        <ul role="listbox" className="tw-builder__suggestions">
          {matches.length === 0 ? (
            <li>{BUILDER_TEXTS.noField}</li>
          ) : (
            matches.map((name) => (
              <li
                key={name}
                role="option"
                aria-selected={name === value}
                onMouseDown={(event) => {
                  event.preventDefault();
                  onChange(name);
                  setOpen(false);
                }}
              >
                {name}
              </li>
            ))
          )}
        </ul>
      ) : null}
    </label>
  );
}

function TextValue({ value, placeholder, hint, onChange, label = "Value" }: { value: string; placeholder: string; hint: string; onChange: (value: string) => void; label?: string }) {
  return (
    <label className="tw-builder__value">
      <input aria-label={label} placeholder={placeholder} value={value} onChange={(event) => onChange(event.target.value)} />
      <small>{hint}</small>
    </label>
  );
}

function ValueEditor({ condition, onChange }: { condition: Condition; onChange: (change: Partial<Condition>) => void }) {
  const setValue = (value: string) => onChange({ value });
  if (condition.operator === "in" || condition.operator === "nin") {
    return <TextValue value={condition.value} placeholder={'["value", "another value"]'} hint="JSON array of values" onChange={setValue} />;
  }
  switch (condition.fieldType) {
    case "boolean":
      return (
        <label className="tw-builder__value">
          <select aria-label="Choose true or false" value={condition.value} onChange={(event) => setValue(event.target.value)}>
            <option value="" disabled>
              Choose true or false
            </option>
            <option value="true">true</option>
            <option value="false">false</option>
          </select>
          <small>Boolean values</small>
        </label>
      );
    case "date":
      return (
        <label className="tw-builder__value">
          <input aria-label="Value" placeholder="2026-01-02T03:04:05.678Z" value={condition.value} onChange={(event) => setValue(event.target.value)} />
          <input
            aria-label="Local date and time"
            type="datetime-local"
            step="0.001"
            value={localDateTimeText(condition.value)}
            onChange={(event) => {
              const chosen = new Date(event.target.value);
              if (!Number.isNaN(chosen.getTime())) setValue(chosen.toISOString());
            }}
          />
          <small>Exact date with timezone · Picker uses local time</small>
        </label>
      );
    case "regex":
      return (
        <span className="tw-builder__value">
          <TextValue label="Pattern" value={condition.value} placeholder="pattern" hint="Regular expression pattern" onChange={setValue} />
          <TextValue label="Flags" value={condition.regexFlags ?? ""} placeholder="flags" hint="g,i,m,u,y" onChange={(regexFlags) => onChange({ regexFlags })} />
        </span>
      );
    case "null":
      return (
        <label className="tw-builder__value">
          <input aria-label="Value" value="null" readOnly disabled />
          <small>MongoDB null value</small>
        </label>
      );
    default: {
      const [placeholder, hint] = VALUE_HINTS[condition.fieldType as keyof typeof VALUE_HINTS] ?? VALUE_HINTS.string;
      return <TextValue value={condition.value} placeholder={placeholder} hint={hint} onChange={setValue} />;
    }
  }
}

function ConditionRow({ condition, fields, onChange, onRemove }: { condition: Condition; fields: string[]; onChange: (next: Condition) => void; onRemove: () => void }) {
  const change = (part: Partial<Condition>) => onChange({ ...condition, ...part });
  const knownType = (FIELD_TYPES as readonly string[]).includes(condition.fieldType) ? condition.fieldType : "string";
  return (
    <div className="tw-builder__condition" data-testid="builder-condition">
      <FieldInput
        value={condition.field}
        fields={fields}
        onChange={(field) => {
          const guess = condition.value === "" && (!condition.fieldType || condition.fieldType === "string");
          change(guess ? { field, fieldType: guessTypeFromFieldName(field) } : { field });
        }}
      />
      <label title={BUILDER_TEXTS.dataTypeTooltip}>
        <span>{BUILDER_TEXTS.dataType}</span>
        <select
          aria-label={BUILDER_TEXTS.dataType}
          value={knownType}
          onChange={(event) => {
            const fieldType = event.target.value as FieldType;
            const next: Condition = { ...condition, fieldType, value: convertValueOnTypeChange(condition.value, condition.fieldType, fieldType) };
            if (fieldType !== "regex") delete next.regexFlags;
            onChange(next);
          }}
        >
          {FIELD_TYPES.map((type) => (
            <option key={type} value={type}>
              {typeLabel(type)}
            </option>
          ))}
        </select>
      </label>
      <label>
        <span>{BUILDER_TEXTS.operator}</span>
        <select aria-label={BUILDER_TEXTS.operator} value={condition.operator === "=" ? "eq" : condition.operator} onChange={(event) => change({ operator: event.target.value as Operator })}>
          {OPERATOR_LABELS.map(([operator, label]) => (
            <option key={operator} value={operator}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <ValueEditor condition={condition} onChange={change} />
      <button type="button" title={BUILDER_TEXTS.remove} onClick={onRemove}>
        {BUILDER_TEXTS.delete}
      </button>
    </div>
  );
}

function GroupEditor({ group, fields, nested, onChange, onRemove }: { group: ConditionGroup; fields: string[]; nested: boolean; onChange: (next: ConditionGroup) => void; onRemove?: () => void }) {
  const [collapsed, setCollapsed] = useState(false);
  const setMembers = (conditions: Item[]) => onChange({ ...group, conditions });
  const replace = (id: string, next: Item) => setMembers(group.conditions.map((item) => (item.id === id ? next : item)));
  const remove = (id: string) => setMembers(group.conditions.filter((item) => item.id !== id));
  const drop = useFieldDrop((dropped) => setMembers([...group.conditions, conditionFromDrop(dropped)]));
  return (
    <div className="tw-builder__group" role="group" aria-label={group.optr === "OR" ? BUILDER_TEXTS.matchAny : BUILDER_TEXTS.matchAll}>
      <div className="tw-builder__group-head">
        <button type="button" aria-label={collapsed ? BUILDER_TEXTS.expand : BUILDER_TEXTS.collapse} aria-expanded={!collapsed} onClick={() => setCollapsed(!collapsed)}>
          {collapsed ? <CollapsedIcon /> : <ExpandedIcon />}
        </button>
        <select aria-label="Group logic" value={group.optr} onChange={(event) => onChange({ ...group, optr: event.target.value as "AND" | "OR" })}>
          <option value="AND">AND</option>
          <option value="OR">OR</option>
        </select>
        <span>{group.optr === "OR" ? BUILDER_TEXTS.matchAny : BUILDER_TEXTS.matchAll}</span>
        {nested && onRemove ? (
          <button type="button" onClick={onRemove}>
            {BUILDER_TEXTS.removeGroup}
          </button>
        ) : null}
      </div>
      {collapsed ? null : (
        <>
          {group.conditions.length === 0 ? (
            <p className="tw-builder__empty">{BUILDER_TEXTS.noConditions}</p>
          ) : (
            <SortableList items={group.conditions} onReorder={setMembers} label="Conditions">
              {(item) =>
                isGroup(item) ? (
                  <GroupEditor group={item} fields={fields} nested onChange={(next) => replace(item.id, next)} onRemove={() => remove(item.id)} />
                ) : (
                  <ConditionRow condition={item} fields={fields} onChange={(next) => replace(item.id, next)} onRemove={() => remove(item.id)} />
                )
              }
            </SortableList>
          )}
          <div className={drop.hovered ? "tw-builder__drop tw-builder__drop--hover" : "tw-builder__drop"} data-testid="builder-drop-zone" {...drop.handlers}>
            {drop.hovered ? BUILDER_TEXTS.dropNow : BUILDER_TEXTS.dropHere}
          </div>
          <div className="tw-builder__actions">
            <button type="button" onClick={() => setMembers([...group.conditions, { id: newItemId(), field: "", operator: "eq", value: "", fieldType: "string" }])}>
              {BUILDER_TEXTS.addCondition}
            </button>
            <button type="button" onClick={() => setMembers([...group.conditions, emptyGroup()])}>
              {BUILDER_TEXTS.addGroup}
            </button>
          </div>
        </>
      )}
    </div>
  );
}

function Section({ title, note, onField, children }: { title: string; note: string; onField?: Parameters<typeof useFieldDrop>[0]; children: ReactNode }) {
  const drop = useFieldDrop((dropped) => onField?.(dropped));
  return (
    <section aria-label={title} className={drop.hovered ? "tw-builder__section tw-builder__section--hover" : "tw-builder__section"} {...(onField ? drop.handlers : {})}>
      <h4>
        {title} <small>{note}</small>
      </h4>
      {children}
    </section>
  );
}

export interface VisualQueryBuilderProps {
  tabId: string;
  fields: string[];
}

export default function VisualQueryBuilder({ tabId, fields }: VisualQueryBuilderProps) {
  const visual = useQuerySyncStore((s) => s.tabStates[tabId]?.visualQuery);
  const validationError = useQuerySyncStore((s) => s.tabStates[tabId]?.visualValidationError ?? null);
  if (!visual) return null;
  const update = (change: Partial<VisualQuery>) => useQuerySyncStore.getState().updateVisualQuery(tabId, { ...visual, ...change });
  const setSort = (sort: SortEntry[]) => update({ sort });
  const setProjection = (projection: ProjectionEntry[]) => update({ projection });
  const digits = (text: string) => text.replace(/\D/g, "");

  return (
    <div className="tw-builder" data-testid="visual-query-builder">
      <h3>{BUILDER_TEXTS.heading}</h3>
      {validationError ? (
        <p role="status" className="tw-builder__validation" data-testid="builder-validation-error">
          {validationError}
        </p>
      ) : null}
      <Section title={BUILDER_TEXTS.match} note={BUILDER_TEXTS.matchNote} onField={(dropped) => update({ match: { ...visual.match, conditions: [...visual.match.conditions, conditionFromDrop(dropped)] } })}>
        <GroupEditor group={visual.match} fields={fields} nested={false} onChange={(match) => update({ match })} />
      </Section>
      <Section title={BUILDER_TEXTS.sort} note={BUILDER_TEXTS.sortNote} onField={(dropped) => setSort([...visual.sort, sortFromDrop(dropped)])}>
        {visual.sort.length === 0 ? <p className="tw-builder__empty">{BUILDER_TEXTS.noSort}</p> : null}
        <SortableList items={visual.sort} onReorder={setSort} label="Sort fields">
          {(entry) => (
            <div className="tw-builder__entry">
              <FieldInput value={entry.field} fields={fields} onChange={(field) => setSort(visual.sort.map((e) => (e.id === entry.id ? { ...e, field } : e)))} />
              <select aria-label="Direction" value={entry.direction} onChange={(event) => setSort(visual.sort.map((e) => (e.id === entry.id ? { ...e, direction: event.target.value as SortEntry["direction"] } : e)))}>
                <option value="ascending">ascending</option>
                <option value="descending">descending</option>
              </select>
              <button type="button" title={BUILDER_TEXTS.remove} onClick={() => setSort(visual.sort.filter((e) => e.id !== entry.id))}>
                {BUILDER_TEXTS.delete}
              </button>
            </div>
          )}
        </SortableList>
        <button type="button" onClick={() => setSort([...visual.sort, { id: newItemId(), field: "", direction: "ascending" }])}>
          {BUILDER_TEXTS.addSort}
        </button>
      </Section>
      <Section title={BUILDER_TEXTS.pagination} note={BUILDER_TEXTS.paginationNote}>
        <label>
          <span>{BUILDER_TEXTS.limit}</span>
          <input aria-label={BUILDER_TEXTS.limit} inputMode="numeric" placeholder={BUILDER_TEXTS.limitPlaceholder} value={visual.limit} onChange={(event) => update({ limit: digits(event.target.value) })} />
        </label>
        <label>
          <span>{BUILDER_TEXTS.skip}</span>
          <input aria-label={BUILDER_TEXTS.skip} inputMode="numeric" placeholder={BUILDER_TEXTS.skipPlaceholder} value={visual.skip} onChange={(event) => update({ skip: digits(event.target.value) })} />
        </label>
      </Section>
      <Section title={BUILDER_TEXTS.projection} note={BUILDER_TEXTS.projectionNote} onField={(dropped) => setProjection([...visual.projection, projectionFromDrop(dropped)])}>
        {visual.projection.length === 0 ? <p className="tw-builder__empty">{BUILDER_TEXTS.noProjection}</p> : null}
        <SortableList items={visual.projection} onReorder={setProjection} label="Projection fields">
          {(entry) => (
            <div className="tw-builder__entry">
              <FieldInput value={entry.field} fields={fields} onChange={(field) => setProjection(visual.projection.map((e) => (e.id === entry.id ? { ...e, field } : e)))} />
              <select
                aria-label="Include or exclude"
                value={entry.include ? "include" : "exclude"}
                onChange={(event) => setProjection(visual.projection.map((e) => (e.id === entry.id ? { ...e, include: event.target.value === "include" } : e)))}
              >
                <option value="include">{BUILDER_TEXTS.include}</option>
                <option value="exclude">{BUILDER_TEXTS.exclude}</option>
              </select>
              <button type="button" title={BUILDER_TEXTS.remove} onClick={() => setProjection(visual.projection.filter((e) => e.id !== entry.id))}>
                {BUILDER_TEXTS.delete}
              </button>
            </div>
          )}
        </SortableList>
        <button type="button" onClick={() => setProjection([...visual.projection, { id: newItemId(), field: "", include: true }])}>
          {BUILDER_TEXTS.addProjection}
        </button>
      </Section>
    </div>
  );
}
