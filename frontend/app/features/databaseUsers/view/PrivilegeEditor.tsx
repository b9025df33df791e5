import { useEffect, useState } from "react";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import {
  COMMON_ACTIONS,
  PRIVILEGE_ACTIONS,
  RESOURCE_TYPES,
  resourceOfType,
  resourceTypeOf,
  type RolePrivilege,
  type ResourceType,
} from "../api/records.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { ROLE_DIALOG_TEXTS as T, privilegeTitle, removeActionLabel, removePrivilegeLabel } from "./rbacTexts.ts";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

export interface PrivilegeEditorProps {
  index: number;
  privilege: RolePrivilege;
  connectionId: string;
  context: string;
  databases: string[];
  onChange: (privilege: RolePrivilege) => void;
  onRemove: () => void;
}

/** The collections of a database, for the collection choice. */
function useCollections(connectionId: string, database: string | null): { names: string[]; loading: boolean } {
  const [loaded, setLoaded] = useState<{ key: string; names: string[] } | null>(null);
  const key = `${connectionId}\u0000${database ?? ""}`;
  useEffect(() => {
    if (!database) return;
    let live = true;
    void mongoServiceClient
      .getTeamConnectionDetails(connectionId, database)
      .then((reply) => (reply?.collections ?? []).map((c) => c.name).filter((n): n is string => typeof n === "string"))
      .catch(() => [] as string[])
      .then((names) => live && setLoaded({ key: `${connectionId}\u0000${database}`, names }));
    return () => {
      live = false;
    };
  }, [connectionId, database]);
  if (!database) return { names: [], loading: false };
  return loaded?.key === key ? { names: loaded.names, loading: false } : { names: [], loading: true };
}

export function PrivilegeEditor({ index, privilege, connectionId, context, databases, onChange, onRemove }: PrivilegeEditorProps) {
  const n = index + 1;
  const [showAll, setShowAll] = useState(false);
  const type = resourceTypeOf(privilege.resource);
  const db = privilege.resource.db ?? "";
  const collection = typeof privilege.resource.collection === "string" ? privilege.resource.collection : "";
  const collections = useCollections(connectionId, type === "collection" && db ? db : null);
  const collectionChoices = collection && !collections.names.includes(collection) ? [collection, ...collections.names] : collections.names;
  const offered = showAll ? PRIVILEGE_ACTIONS : COMMON_ACTIONS;
  const setResource = (change: Partial<RolePrivilege["resource"]>) =>
    onChange({ ...privilege, resource: { ...privilege.resource, ...change } });
  const toggle = (action: string) =>
    onChange({
      ...privilege,
      actions: privilege.actions.includes(action) ? privilege.actions.filter((a) => a !== action) : [...privilege.actions, action],
    });

  return (
    <fieldset className="tw-rbac__privilege" aria-label={privilegeTitle(n)}>
      <div className="tw-rbac__row">
        <strong>{privilegeTitle(n)}</strong>
        <Button variant="ghost" size="sm" aria-label={removePrivilegeLabel(n)} onClick={onRemove}>
          <CloseIcon />
        </Button>
      </div>
      <label>
        {T.resourceType}
        <select
          aria-label={`${T.resourceType} ${n}`}
          value={type}
          onChange={(e) => onChange({ ...privilege, resource: resourceOfType(e.target.value as ResourceType, db) })}
        >
          <option value="" disabled>
            {T.resourcePlaceholder}
          </option>
          {RESOURCE_TYPES.map((r) => (
            <option key={r.value} value={r.value}>
              {r.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        {T.databaseName}
        {context === "admin" ? (
          <select aria-label={`${T.databaseName} ${n}`} value={db} onChange={(e) => setResource({ db: e.target.value })}>
            <option value="">{T.selectDatabase}</option>
            {databases.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        ) : (
          <Input
            aria-label={`${T.databaseName} ${n}`}
            value={context}
            disabled
            placeholder={type === "database" ? T.databaseOrAll : T.databasePlaceholder}
          />
        )}
      </label>
      {type === "collection" ? (
        <label>
          {T.collectionName}
          <select
            aria-label={`${T.collectionName} ${n}`}
            value={collection}
            onChange={(e) => setResource({ collection: e.target.value === "" ? true : e.target.value })}
          >
            <option value="">{collections.loading ? T.loadingCollections : T.selectCollection}</option>
            {collectionChoices.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <div className="tw-rbac__row">
        <span>{T.actions}</span>
        <Button variant="link" size="sm" onClick={() => setShowAll(!showAll)}>
          {showAll ? T.showCommon : T.showAll}
        </Button>
      </div>
      <div className="tw-rbac__action-toggles">
        {offered.map((action) => (
          <Button
            key={action}
            size="sm"
            variant={privilege.actions.includes(action) ? "default" : "outline"}
            aria-pressed={privilege.actions.includes(action)}
            onClick={() => toggle(action)}
          >
            {action}
          </Button>
        ))}
      </div>
      {privilege.actions.length > 0 ? (
        <div className="tw-rbac__selected">
          <span>{T.selectedActions}</span>
          {privilege.actions.map((action) => (
            <span key={action} className="tw-rbac__chip">
              {action}
              <Button variant="ghost" size="sm" aria-label={removeActionLabel(action)} onClick={() => toggle(action)}>
                <CloseIcon />
              </Button>
            </span>
          ))}
        </div>
      ) : null}
    </fieldset>
  );
}
