import { useEffect, useState } from "react";
import type { MongoUser } from "../api/records.ts";
import { PAGE_SIZE, useMongoRbacStore } from "../stores/mongoRbacStore.ts";
import { Badge } from "../../../shared/ui/Badge.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Tooltip } from "../../../shared/ui/Tooltip.tsx";
import { RbacList, useDeletion } from "./RbacList.tsx";
import { contextKey, type PanelProps } from "./RolesPanel.tsx";
import { UserDialog } from "./UserDialog.tsx";
import { roleBadge } from "./rbacForms.ts";
import { RBAC_TEXTS, deleteUserLabel, deleteUserTitle, editUserLabel } from "./rbacTexts.ts";
import { TrashIcon } from "../../../shared/ui/ActionIcons.tsx";
import { EditIcon } from "../../../shared/ui/icons.tsx";

export function UsersPanel({ tabId, active }: PanelProps) {
  const data = useMongoRbacStore((s) => s.tabData[tabId]);
  const [page, setPage] = useState(1);
  const [dialog, setDialog] = useState<{ user: MongoUser | null } | null>(null);
  const deletion = useDeletion(tabId, (name) => useMongoRbacStore.getState().deleteUser(name, tabId), () => setPage(1));
  const context = contextKey(data);
  const exists = !!data;

  const load = () => useMongoRbacStore.getState().fetchUsers(true, tabId, (page - 1) * PAGE_SIZE, PAGE_SIZE);

  useEffect(() => {
    if (exists && context && active) void useMongoRbacStore.getState().fetchUsers(false, tabId, (page - 1) * PAGE_SIZE, PAGE_SIZE);
  }, [exists, context, active, page, tabId]);

  if (!data) return null;
  const rows = data.users.map((user) => (
    <tr key={`${user.db}.${user.user}`}>
      <td>{user.user}</td>
      <td className="tw-rbac__badges">
        {user.roles.map((r) => (
          <Badge key={`${r.db}.${r.role}`} variant="outline">
            {roleBadge(r, user.db)}
          </Badge>
        ))}
      </td>
      <td className="tw-rbac__actions">
        <Tooltip content={RBAC_TEXTS.editUserRoles}>
          <Button variant="ghost" size="icon" aria-label={editUserLabel(user.user)} onClick={() => setDialog({ user })}>
            <EditIcon />
          </Button>
        </Tooltip>
        <Tooltip content={RBAC_TEXTS.deleteUser}>
          <Button variant="ghost" size="icon" aria-label={deleteUserLabel(user.user)} onClick={() => deletion.ask(user.user)}>
            <TrashIcon />
          </Button>
        </Tooltip>
      </td>
    </tr>
  ));

  return (
    <div className="tw-rbac__panel">
      <div className="tw-rbac__toolbar">
        <Button disabled={!!data.error} onClick={() => setDialog({ user: null })}>
          {RBAC_TEXTS.createUser}
        </Button>
      </div>
      <RbacList
        data={data}
        kind="users"
        page={page}
        onPage={setPage}
        onRetry={() => void load()}
        columns={RBAC_TEXTS.userColumns}
        rows={rows}
        texts={{ loading: RBAC_TEXTS.loadingUsers, refreshing: RBAC_TEXTS.refreshingUsers, empty: RBAC_TEXTS.noUsers }}
      />
      {dialog ? <UserDialog tabId={tabId} user={dialog.user} onClose={() => setDialog(null)} /> : null}
      {deletion.dialog(deleteUserTitle, RBAC_TEXTS.deleteUserQuestion)}
    </div>
  );
}
