import { useEffect, useState, type ReactNode } from "react";
import type { MongoRole, RoleFilter } from "../api/records.ts";
import { PAGE_SIZE, useMongoRbacStore } from "../stores/mongoRbacStore.ts";
import { Badge } from "../../../shared/ui/Badge.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Tooltip } from "../../../shared/ui/Tooltip.tsx";
import { RbacList, useDeletion } from "./RbacList.tsx";
import { RoleDialog } from "./RoleDialog.tsx";
import {
  RBAC_TEXTS,
  ROLE_FILTERS,
  deleteRoleLabel,
  deleteRoleTitle,
  editRoleLabel,
  inheritedCount,
  privilegeCount,
} from "./rbacTexts.ts";
import { TrashIcon } from "../../../shared/ui/ActionIcons.tsx";
import { EditIcon } from "../../../shared/ui/icons.tsx";

export interface PanelProps {
  tabId: string;
  active: boolean;
}

/** "connection / database" of a tab, or null without a context: a change of it refetches. */
export const contextKey = (data: { currentConnectionId: string | null; currentDbContext: string | null } | undefined) =>
  data?.currentConnectionId && data.currentDbContext ? `${data.currentConnectionId}\u0000${data.currentDbContext}` : null;

function RoleAction({ label, tooltip, disabled, onClick, icon }: { label: string; tooltip: string; disabled: boolean; onClick: () => void; icon: ReactNode }) {
  return (
    <Tooltip content={tooltip}>
      <span>
        <Button variant="ghost" size="icon" aria-label={label} disabled={disabled} onClick={onClick}>
          {icon}
        </Button>
      </span>
    </Tooltip>
  );
}

export function RolesPanel({ tabId, active }: PanelProps) {
  const data = useMongoRbacStore((s) => s.tabData[tabId]);
  const [filter, setFilter] = useState<RoleFilter>("all");
  const [page, setPage] = useState(1);
  const [dialog, setDialog] = useState<{ role: MongoRole | null } | null>(null);
  const deletion = useDeletion(tabId, (name) => useMongoRbacStore.getState().deleteRole(name, tabId, filter), () => setPage(1));
  const context = contextKey(data);
  const exists = !!data;

  const load = () => useMongoRbacStore.getState().fetchRoles(filter, true, tabId, (page - 1) * PAGE_SIZE, PAGE_SIZE);

  useEffect(() => {
    if (exists && context && active) void useMongoRbacStore.getState().fetchRoles(filter, false, tabId, (page - 1) * PAGE_SIZE, PAGE_SIZE);
  }, [exists, context, active, filter, page, tabId]);

  if (!data) return null;
  const hasError = !!data.error;
  const rows = data.roles.map((role) => (
    <tr key={`${role.db}.${role.role}`}>
      <td>
        {role.role} {role.isBuiltin ? <Badge variant="secondary">{RBAC_TEXTS.builtin}</Badge> : null}
      </td>
      <td>{privilegeCount(role.privileges.length)}</td>
      <td>{inheritedCount(role.roles.length)}</td>
      <td className="tw-rbac__actions">
        <RoleAction
          label={editRoleLabel(role.role)}
          tooltip={role.isBuiltin ? RBAC_TEXTS.builtinNoEdit : RBAC_TEXTS.editRole}
          disabled={role.isBuiltin}
          onClick={() => setDialog({ role })}
          icon={<EditIcon />}
        />
        <RoleAction
          label={deleteRoleLabel(role.role)}
          tooltip={role.isBuiltin ? RBAC_TEXTS.builtinNoDelete : RBAC_TEXTS.deleteRole}
          disabled={role.isBuiltin}
          onClick={() => deletion.ask(role.role)}
          icon={<TrashIcon />}
        />
      </td>
    </tr>
  ));

  return (
    <div className="tw-rbac__panel">
      <div className="tw-rbac__toolbar">
        <select
          aria-label={RBAC_TEXTS.filterRoles}
          value={filter}
          disabled={hasError}
          onChange={(e) => {
            setFilter(e.target.value as RoleFilter);
            setPage(1);
          }}
        >
          {ROLE_FILTERS.map((f) => (
            <option key={f.value} value={f.value}>
              {f.label}
            </option>
          ))}
        </select>
        <Button disabled={hasError} onClick={() => setDialog({ role: null })}>
          {RBAC_TEXTS.createRole}
        </Button>
      </div>
      <RbacList
        data={data}
        kind="roles"
        page={page}
        onPage={setPage}
        onRetry={() => void load()}
        columns={RBAC_TEXTS.roleColumns}
        rows={rows}
        texts={{ loading: RBAC_TEXTS.loadingRoles, refreshing: RBAC_TEXTS.refreshingRoles, empty: RBAC_TEXTS.noRoles }}
      />
      {dialog ? <RoleDialog tabId={tabId} role={dialog.role} onClose={() => setDialog(null)} /> : null}
      {deletion.dialog(deleteRoleTitle, RBAC_TEXTS.deleteRoleQuestion)}
    </div>
  );
}
