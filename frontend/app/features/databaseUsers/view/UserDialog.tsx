import { useEffect, useRef, useState } from "react";
import type { MongoUser, RoleRef } from "../api/records.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useMongoRbacStore } from "../stores/mongoRbacStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { RbacDialogFrame, RemoveRowButton, RoleSelect, SaveFooter, useSaveState } from "./dialogParts.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { userFormError, type UserForm } from "./rbacForms.ts";
import { USER_DIALOG_TEXTS as T, editUserTitle, removeAssignedLabel } from "./rbacTexts.ts";

export interface UserDialogProps {
  tabId: string;
  /** null for a new user */
  user: MongoUser | null;
  onClose: () => void;
}

const messageOf = (reply: unknown) =>
  reply && typeof reply === "object" && typeof (reply as { message?: unknown }).message === "string"
    ? ((reply as { message: string }).message || undefined)
    : undefined;

// The password lives only in this dialog's state: sent once in the create request, gone when it closes.
export function UserDialog({ tabId, user, onClose }: UserDialogProps) {
  const data = useMongoRbacStore((s) => s.getCurrentTabData(tabId));
  const databases = useMongoRbacStore((s) => s.availableDatabases);
  const connectionId = data.currentConnectionId ?? "";
  const [form, setForm] = useState<UserForm>(() => ({ user: "", password: "", roles: user ? user.roles.map((r) => ({ ...r })) : [] }));
  const [rolesByDb, setRolesByDb] = useState<Record<string, string[]>>({});
  const { error, setError, saving, run } = useSaveState(T.saveFailed);
  const dbChoices = ["admin", ...databases.filter((d) => d !== "admin")];

  // the roles of each database in use, loaded once while the dialog is open
  const requested = useRef(new Set<string>());
  const wanted = [...new Set(form.roles.map((r) => r.db).filter((db) => db !== ""))].join("\u0000");
  useEffect(() => {
    for (const db of wanted ? wanted.split("\u0000") : []) {
      if (requested.current.has(db)) continue;
      requested.current.add(db);
      void useMongoRbacStore
        .getState()
        .fetchRolesForDatabase(connectionId, db)
        .then((names) => setRolesByDb((known) => ({ ...known, [db]: names })));
    }
  }, [wanted, connectionId]);

  const close = () => {
    setForm({ user: "", password: "", roles: [] });
    onClose();
  };
  const setRow = (index: number, change: Partial<RoleRef>) =>
    setForm({ ...form, roles: form.roles.map((r, i) => (i === index ? { ...r, ...change } : r)) });

  const save = () =>
    run(
      () => userFormError(form, !user),
      async () => {
        const store = useMongoRbacStore.getState();
        if (user) {
          const reply = await store.updateUserRoles(user.user, form.roles, tabId);
          if (reply !== false) {
            toast({ title: T.rolesUpdatedTitle, description: messageOf(reply) ?? T.rolesUpdated });
            close();
          } else toast({ title: T.errorTitle, description: T.rolesUpdateFailed, variant: "destructive" });
          return;
        }
        const reply = await store.createUser({ user: form.user.trim(), password: form.password, roles: form.roles }, tabId);
        if (reply !== null) {
          toast({ title: T.createdTitle, description: messageOf(reply) ?? T.created });
          close();
          return;
        }
        const message = store.getCurrentTabData(tabId).error ?? T.createFailed;
        setError(message);
        toast({ title: T.errorTitle, description: message, variant: "destructive" });
      },
    );

  return (
    <RbacDialogFrame
      title={user ? editUserTitle(user.user) : T.createTitle}
      error={error}
      dismissLabel={T.dismissError}
      saving={saving}
      onDismiss={() => setError(null)}
      onClose={close}
    >
        {user ? null : (
          <>
            <label>
              {T.username}
              <Input aria-label={T.username} placeholder={T.usernamePlaceholder} value={form.user} onChange={(e) => setForm({ ...form, user: e.target.value })} />
            </label>
            <label>
              {T.password}
              <Input
                type="password"
                autoComplete="new-password"
                aria-label={T.password}
                placeholder={T.passwordPlaceholder}
                value={form.password}
                onChange={(e) => setForm({ ...form, password: e.target.value })}
              />
            </label>
          </>
        )}
        <section aria-label={T.roles}>
          <div className="tw-rbac__row">
            <strong>{T.roles}</strong>
            <Button variant="outline" size="sm" onClick={() => setForm({ ...form, roles: [...form.roles, { role: "", db: "" }] })}>
              +{T.addRole}
            </Button>
          </div>
          {form.roles.length === 0 ? <p>{T.noRoles}</p> : null}
          {form.roles.map((row, i) => {
            const names = row.db ? rolesByDb[row.db] : undefined;
            return (
              <div key={i} className="tw-rbac__row">
                <label>
                  {T.database}
                  <select aria-label={`${T.database} ${i + 1}`} value={row.db} onChange={(e) => setRow(i, { db: e.target.value, role: "" })}>
                    <option value="" />
                    {dbChoices.map((db) => (
                      <option key={db} value={db}>
                        {db}
                      </option>
                    ))}
                  </select>
                </label>
                <label>
                  {T.role}
                  <RoleSelect
                    label={`${T.role} ${i + 1}`}
                    value={row.role}
                    names={names ?? []}
                    placeholder={row.db ? T.selectRole : T.selectDatabaseFirst}
                    disabled={!row.db}
                    onChange={(name) => setRow(i, { role: name })}
                  />
                </label>
                <RemoveRowButton
                  label={removeAssignedLabel(i + 1)}
                  onClick={() => setForm({ ...form, roles: form.roles.filter((_, j) => j !== i) })}
                />
              </div>
            );
          })}
        </section>
        <SaveFooter saving={saving} editing={!!user} texts={T} onCancel={close} onSave={() => void save()} />
    </RbacDialogFrame>
  );
}
