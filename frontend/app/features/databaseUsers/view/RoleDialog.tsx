import { useEffect, useState } from "react";
import type { MongoRole, RoleRef } from "../api/records.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useMongoRbacStore } from "../stores/mongoRbacStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { RbacDialogFrame, RemoveRowButton, RoleSelect, SaveFooter, useSaveState } from "./dialogParts.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { PrivilegeEditor } from "./PrivilegeEditor.tsx";
import { emptyPrivilege, newRoleForm, roleFormError, roleFormOf, type RoleForm } from "./rbacForms.ts";
import {
  ROLE_DIALOG_TEXTS as T,
  editRoleTitle,
  removeInheritedLabel,
  roleCreateFailed,
  roleCreated,
  roleUpdated,
} from "./rbacTexts.ts";

export interface RoleDialogProps {
  tabId: string;
  /** null for a new role */
  role: MongoRole | null;
  onClose: () => void;
}

export function RoleDialog({ tabId, role, onClose }: RoleDialogProps) {
  const data = useMongoRbacStore((s) => s.getCurrentTabData(tabId));
  const databases = useMongoRbacStore((s) => s.availableDatabases);
  const context = data.currentDbContext ?? "";
  const connectionId = data.currentConnectionId ?? "";
  const [form, setForm] = useState<RoleForm>(() => (role ? roleFormOf(role) : newRoleForm(context)));
  const { error, setError, saving, run } = useSaveState(T.saveFailed);
  const [roleNames, setRoleNames] = useState<string[] | null>(null);

  useEffect(() => {
    if (!connectionId || !context) return;
    let live = true;
    void useMongoRbacStore
      .getState()
      .fetchRolesForDatabase(connectionId, context)
      .then((names) => live && setRoleNames(names));
    return () => {
      live = false;
    };
  }, [connectionId, context]);

  const setInherited = (index: number, change: Partial<RoleRef>) =>
    setForm({ ...form, roles: form.roles.map((r, i) => (i === index ? { ...r, ...change } : r)) });

  const save = () =>
    run(
      () => roleFormError(form),
      async () => {
        const store = useMongoRbacStore.getState();
        const definition = { role: form.role.trim(), privileges: form.privileges, roles: form.roles };
        if (role) {
          if ((await store.updateRole(role.role, definition, tabId)) !== null) {
            toast({ title: T.updatedTitle, description: roleUpdated(role.role) });
            onClose();
          } else setError(store.getCurrentTabData(tabId).error ?? T.saveFailed);
          return;
        }
        if ((await store.createRole(definition, tabId)) !== null) {
          toast({ title: T.createdTitle, description: roleCreated(definition.role) });
          onClose();
          return;
        }
        const message = store.getCurrentTabData(tabId).error ?? roleCreateFailed(definition.role);
        setError(message);
        toast({ title: T.creationFailedTitle, description: message, variant: "destructive" });
      },
    );

  return (
    <RbacDialogFrame
      title={role ? editRoleTitle(role.role) : T.createTitle}
      error={error}
      dismissLabel={T.dismissError}
      saving={saving}
      onDismiss={() => setError(null)}
      onClose={onClose}
    >
        <label>
          {T.roleName}
          <Input
            aria-label={T.roleName}
            placeholder={T.roleNamePlaceholder}
            value={form.role}
            disabled={!!role}
            onChange={(e) => setForm({ ...form, role: e.target.value })}
          />
        </label>
        <section aria-label={T.privileges}>
          <div className="tw-rbac__row">
            <strong>{T.privileges}</strong>
            <Button variant="outline" size="sm" onClick={() => setForm({ ...form, privileges: [...form.privileges, emptyPrivilege(context)] })}>
              +{T.addPrivilege}
            </Button>
          </div>
          {form.privileges.length === 0 ? <p>{T.noPrivileges}</p> : null}
          {form.privileges.map((privilege, i) => (
            <PrivilegeEditor
              key={i}
              index={i}
              privilege={privilege}
              connectionId={connectionId}
              context={context}
              databases={databases}
              onChange={(next) => setForm({ ...form, privileges: form.privileges.map((p, j) => (j === i ? next : p)) })}
              onRemove={() => setForm({ ...form, privileges: form.privileges.filter((_, j) => j !== i) })}
            />
          ))}
        </section>
        <section aria-label={T.inheritedRoles}>
          <div className="tw-rbac__row">
            <strong>{T.inheritedRoles}</strong>
            <Button variant="outline" size="sm" onClick={() => setForm({ ...form, roles: [...form.roles, { role: "", db: context }] })}>
              +{T.addInherited}
            </Button>
          </div>
          {form.roles.length === 0 ? <p>{T.noInherited}</p> : null}
          {form.roles.map((inherited, i) => (
            <div key={i} className="tw-rbac__row">
              <label>
                {T.database}
                <Input aria-label={`${T.database} ${i + 1}`} value={inherited.db} disabled />
              </label>
              <label>
                {T.role}
                <RoleSelect
                  label={`${T.role} ${i + 1}`}
                  value={inherited.role}
                  names={roleNames ?? []}
                  placeholder={roleNames === null ? T.loadingRoles : T.selectRole}
                  disabled={!context}
                  onChange={(name) => setInherited(i, { role: name, db: context })}
                />
              </label>
              <RemoveRowButton
                label={removeInheritedLabel(i + 1)}
                onClick={() => setForm({ ...form, roles: form.roles.filter((_, j) => j !== i) })}
              />
            </div>
          ))}
        </section>
        <SaveFooter saving={saving} editing={!!role} texts={T} onCancel={onClose} onSave={() => void save()} />
    </RbacDialogFrame>
  );
}
