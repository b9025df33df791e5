import { useEffect, useState } from "react";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { toCloudConnectionId } from "../api/connectionIds.ts";
import { describeShareError } from "../api/shareErrors.ts";
import type { ShareItem, TeamMember, TeamRole } from "../api/teamServices.ts";
import { roleService } from "../api/teamServices.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useSharedConnectionStore } from "../stores/sharedConnectionStore.ts";
import { signedInUserId } from "../stores/teamOrganization.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { sendShareChange } from "./shareChange.ts";
import { SHARE_TEXTS as T } from "./teamTexts.ts";

interface Entry {
  member: TeamMember;
  roleType: "" | "custom" | "mongodb";
  roleId: string;
  database: string;
  mongodbRole: string;
}

/** The first problem of the entries, in the order the form shows them. */
export function shareProblem(entries: Entry[]): string | null {
  if (entries.length === 0) return T.atLeastOne;
  for (const entry of entries) {
    if (!entry.member.userId) return T.userRequired;
    if (!entry.roleType) return T.roleTypeRequired;
    if (entry.roleType === "mongodb") {
      if (!entry.database) return T.databaseRequired;
      if (!entry.mongodbRole) return T.mongoRoleRequired;
    } else if (!entry.roleId) return T.customRequired;
  }
  return null;
}

export const shareItemOf = (entry: Entry): ShareItem =>
  entry.roleType === "mongodb"
    ? { userId: entry.member.userId, roleType: "mongodb", mongodbRole: entry.mongodbRole, mongodbDatabase: entry.database }
    : { userId: entry.member.userId, roleType: "custom", roleId: entry.roleId };

export interface ShareConnectionDialogProps {
  open: boolean;
  onClose: () => void;
  connectionId: string;
  connectionName: string | null;
  onShared: () => void;
}

export function ShareConnectionDialog({ open, onClose, connectionId, connectionName, onShared }: ShareConnectionDialogProps) {
  const members = useSharedConnectionStore((s) => s.teamMembers);
  const loadingMembers = useSharedConnectionStore((s) => s.loadingTeamMembers);
  const [databases, setDatabases] = useState<string[] | null>(null);
  const [entries, setEntries] = useState<Entry[]>([]);
  const [search, setSearch] = useState("");
  const [customRoles, setCustomRoles] = useState<TeamRole[]>([]);
  const [mongoRoles, setMongoRoles] = useState<string[]>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    // each opening starts with an empty form
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setEntries([]);
    setSearch("");
    setProblem(null);
    setDatabases(null);
    void useSharedConnectionStore.getState().fetchTeamMembers();
    mongoServiceClient
      .getDatabaseList(connectionId)
      .then((names) => setDatabases(names ?? []))
      .catch(() => setDatabases([]));
  }, [open, connectionId]);

  const me = signedInUserId();
  const chosen = new Set(entries.map((entry) => entry.member.userId));
  const needle = search.toLowerCase();
  const offered = members.filter(
    (member) => member.userId !== me && !chosen.has(member.userId) && (member.email.toLowerCase().includes(needle) || member.fullName.toLowerCase().includes(needle)),
  );

  const change = (index: number, patch: Partial<Entry>) => setEntries((list) => list.map((entry, i) => (i === index ? { ...entry, ...patch } : entry)));
  const failedRoles = (error: unknown) => toast({ title: T.rolesFailed, description: describeShareError(error, T.rolesFailed).description, variant: "destructive" });

  const setType = (index: number, roleType: Entry["roleType"]) => {
    change(index, { roleType, roleId: "", database: "", mongodbRole: "" });
    if (roleType === "custom") roleService.getRoles(toCloudConnectionId(connectionId)).then(setCustomRoles).catch(failedRoles);
  };
  const setDatabase = (index: number, database: string) => {
    change(index, { database, mongodbRole: "" });
    mongoServiceClient.getRoleList(connectionId, database).then((roles) => setMongoRoles(roles ?? [])).catch(failedRoles);
  };

  const submit = async () => {
    const found = shareProblem(entries);
    if (found) return setProblem(found);
    await sendShareChange({
      send: () => useSharedConnectionStore.getState().shareConnection({ connectionId, shares: entries.map(shareItemOf) }),
      success: T.shared,
      fallback: T.shareFailed,
      setBusy,
      setProblem,
      done: () => {
        onClose();
        onShared();
      },
    });
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (!next && !busy ? onClose() : undefined)}>
      <DialogContent guarded={busy} aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{T.dialogTitle}</DialogTitle>
        </DialogHeader>
        {connectionName ? (
          <Alert>
            You are configuring sharing for connection: {connectionName}. These settings determine who can access this connection and with what permissions.
          </Alert>
        ) : null}
        <h4>{T.addMembers}</h4>
        <Input aria-label={T.searchMembers} placeholder={T.searchMembers} value={search} onChange={(event) => setSearch(event.target.value)} />
        <ul className="tw-team-members">
          {loadingMembers ? (
            <li>{T.loadingMembers}</li>
          ) : offered.length === 0 ? (
            <li>{search ? T.noMembersFound : T.noMembers}</li>
          ) : (
            offered.map((member) => (
              <li key={member.userId}>
                <button
                  type="button"
                  onClick={() => {
                    setEntries((list) => [...list, { member, roleType: "", roleId: "", database: "", mongodbRole: "" }]);
                    setSearch("");
                  }}
                >
                  {member.fullName} <span>{member.email}</span>
                </button>
              </li>
            ))
          )}
        </ul>
        <h4>Selected Members ({entries.length})</h4>
        {entries.length === 0 ? <p>{T.noneSelected}</p> : null}
        {entries.map((entry, index) => (
          <div key={entry.member.userId} className="tw-team-entry" data-testid={`share-entry-${entry.member.email}`}>
            <div>
              {entry.member.fullName || "Team Member"} <span>{entry.member.email}</span>
              <Button variant="ghost" aria-label="Remove" onClick={() => setEntries((list) => list.filter((_, i) => i !== index))}>
                Remove
              </Button>
            </div>
            <label>
              {T.roleType}
              <select value={entry.roleType} onChange={(event) => setType(index, event.target.value as Entry["roleType"])}>
                <option value="">{T.roleTypePlaceholder}</option>
                <option value="custom">{T.customRole}</option>
                <option value="mongodb">{T.mongoRole}</option>
              </select>
            </label>
            {entry.roleType === "mongodb" ? (
              <>
                <label>
                  {T.database}
                  <select value={entry.database} onChange={(event) => setDatabase(index, event.target.value)}>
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
                  <select value={entry.mongodbRole} onChange={(event) => change(index, { mongodbRole: event.target.value })}>
                    <option value="">{T.mongoRolePlaceholder}</option>
                    {mongoRoles.map((name) => (
                      <option key={name} value={name}>
                        {name}
                      </option>
                    ))}
                  </select>
                </label>
              </>
            ) : entry.roleType === "custom" ? (
              <label>
                {T.customRole}
                {customRoles.length === 0 ? <span>{T.noCustomRoles}</span> : null}
                <select value={entry.roleId} onChange={(event) => change(index, { roleId: event.target.value })}>
                  <option value="">{T.customRolePlaceholder}</option>
                  {customRoles.map((role) => (
                    <option key={role.id} value={role.id}>
                      {role.name}
                    </option>
                  ))}
                </select>
              </label>
            ) : null}
          </div>
        ))}
        {problem ? <Alert variant="destructive">{problem}</Alert> : null}
        <DialogFooter>
          <Button variant="outline" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button onClick={() => void submit()} disabled={busy || entries.length === 0}>
            {busy ? T.sharing : T.share}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
