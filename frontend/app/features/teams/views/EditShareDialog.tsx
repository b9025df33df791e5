import { useEffect, useState } from "react";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { toCloudConnectionId } from "../api/connectionIds.ts";
import { describeShareError } from "../api/shareErrors.ts";
import type { Share, TeamRole } from "../api/teamServices.ts";
import { roleService } from "../api/teamServices.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useSharedConnectionStore } from "../stores/sharedConnectionStore.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { shareItemOf } from "./ShareConnectionDialog.tsx";
import { sendShareChange } from "./shareChange.ts";
import { SHARE_TEXTS as T } from "./teamTexts.ts";

type RoleType = "" | "custom" | "mongodb";

interface EditForm {
  roleType: RoleType;
  roleId: string;
  database: string;
  mongodbRole: string;
}

export const formOfShare = (share: Share): EditForm => ({
  roleType: share.role_type,
  roleId: share.role?._id ?? share.role_id ?? "",
  database: share.db_name ?? "",
  mongodbRole: share.role_type === "mongodb" ? (share.role?.name ?? "") : "",
});

/** The first problem of the form, in the order the form shows it. */
export function editProblem(form: EditForm): string | null {
  if (!form.roleType) return T.roleTypeRequired;
  if (form.roleType === "mongodb") {
    if (!form.database.trim()) return T.databaseRequiredForRoles;
    if (!form.mongodbRole) return T.mongoRequired;
  } else if (!form.roleId) return T.customRequired;
  return null;
}

export interface EditShareDialogProps {
  share: Share | null;
  onClose: () => void;
  connectionId: string;
  connectionName: string | null;
  onSaved: () => void;
}

/** Changes the role one share grants; the recipient stays. */
export function EditShareDialog({ share, onClose, connectionId, connectionName, onSaved }: EditShareDialogProps) {
  const [form, setForm] = useState<EditForm>({ roleType: "", roleId: "", database: "", mongodbRole: "" });
  const [databases, setDatabases] = useState<string[] | null>(null);
  const [customRoles, setCustomRoles] = useState<TeamRole[]>([]);
  const [mongoRoles, setMongoRoles] = useState<string[]>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const failedRoles = (error: unknown) => toast({ title: T.rolesFailed, description: describeShareError(error, T.rolesFailed).description, variant: "destructive" });
  const loadMongoRoles = (database: string) =>
    mongoServiceClient.getRoleList(connectionId, database).then((roles) => setMongoRoles(roles ?? [])).catch(failedRoles);

  useEffect(() => {
    if (!share) return;
    // each opening starts from the share as it is
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setForm(formOfShare(share));
    setProblem(null);
    setDatabases(null);
    setMongoRoles([]);
    roleService.getRoles(toCloudConnectionId(connectionId)).then(setCustomRoles).catch(failedRoles);
    mongoServiceClient
      .getDatabaseList(connectionId)
      .then((names) => setDatabases(names ?? []))
      .catch((error: unknown) => {
        setDatabases([]);
        toast({ title: T.databasesFailed, description: describeShareError(error, T.databasesFailed).description, variant: "destructive" });
      });
    if (share.role_type === "mongodb" && share.db_name) void loadMongoRoles(share.db_name);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [share, connectionId]);

  if (!share) return null;
  const who = share.user?.fullName || share.user_id;
  const emptyList = form.roleType === "custom" ? customRoles.length === 0 : form.roleType === "mongodb" ? mongoRoles.length === 0 : false;

  const submit = async () => {
    const found = editProblem(form);
    if (found) return setProblem(found);
    const recipient = share.user?._id || share.user_id;
    if (!recipient) return setProblem(T.noRecipient);
    const item = shareItemOf({ member: { userId: recipient, email: "", fullName: "" }, ...form });
    await sendShareChange({
      send: () => useSharedConnectionStore.getState().updateShare(share, { connectionId, shares: [item] }),
      success: T.edited,
      fallback: T.editFailed,
      setBusy,
      setProblem,
      done: () => {
        onClose();
        onSaved();
      },
    });
  };

  return (
    <Dialog open onOpenChange={(next) => (!next && !busy ? onClose() : undefined)}>
      <DialogContent guarded={busy} aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{T.editTitle}</DialogTitle>
        </DialogHeader>
        <Alert>
          You are editing sharing permissions for {who} on connection: {connectionName ?? connectionId}.
        </Alert>
        <p>
          User: {who} {share.user?.email ? `(${share.user.email})` : null}
        </p>
        <label>
          {T.roleType}
          <select value={form.roleType} onChange={(event) => setForm({ roleType: event.target.value as RoleType, roleId: "", database: "", mongodbRole: "" })}>
            <option value="">{T.roleTypePlaceholder}</option>
            <option value="custom">{T.customRole}</option>
            <option value="mongodb">{T.mongoRole}</option>
          </select>
        </label>
        {form.roleType === "mongodb" ? (
          <>
            <label>
              {T.database}
              <select
                value={form.database}
                onChange={(event) => {
                  const database = event.target.value;
                  setForm((current) => ({ ...current, database, roleId: "", mongodbRole: "" }));
                  setMongoRoles([]);
                  if (database) void loadMongoRoles(database);
                }}
              >
                <option value="">{databases === null ? T.loadingDatabases : T.databasePlaceholder}</option>
                {(databases ?? []).map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
              </select>
            </label>
            <label>
              {T.mongoRole}
              <select value={form.mongodbRole} onChange={(event) => setForm((current) => ({ ...current, mongodbRole: event.target.value }))}>
                <option value="">{T.mongoRolePlaceholder}</option>
                {mongoRoles.map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
              </select>
            </label>
            {mongoRoles.length === 0 ? <Alert>{T.noRolesForDatabase}</Alert> : null}
          </>
        ) : form.roleType === "custom" ? (
          <>
            <label>
              {T.customRole}
              <select value={form.roleId} onChange={(event) => setForm((current) => ({ ...current, roleId: event.target.value }))}>
                <option value="">{T.customRolePlaceholder}</option>
                {customRoles.map((role) => (
                  <option key={role.id} value={role.id}>
                    {role.name}
                  </option>
                ))}
              </select>
            </label>
            {customRoles.length === 0 ? <Alert>{T.noRolesForConnection}</Alert> : null}
          </>
        ) : null}
        {problem ? <Alert variant="destructive">{problem}</Alert> : null}
        <DialogFooter>
          <Button variant="outline" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button onClick={() => void submit()} disabled={busy || emptyList}>
            {busy ? T.saving : T.save}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
