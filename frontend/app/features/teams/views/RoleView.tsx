import { useCallback, useEffect, useMemo, useState } from "react";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useRoleStore } from "../stores/roleStore.ts";
import { normaliseConnectionDetails, type ConnectionDetails } from "../api/connectionDetails.ts";
import { toCloudConnectionId } from "../api/connectionIds.ts";
import type { TeamRole } from "../api/teamServices.ts";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { DeleteRoleDialog } from "./DeleteRoleDialog.tsx";
import { PermissionMarks } from "./PermissionMark.tsx";
import { CreateRoleDialog, EditRoleDialog } from "./RoleFormDialog.tsx";
import { ROLE_TEXTS as T } from "./teamTexts.ts";

type Notice = { tone: "amber" | "red"; text: string } | null;

/** The "roles" tab: one cloud connection's custom roles. */
export default function RoleView({ tab }: TabViewProps) {
  const connectionId = tab.connectionId;
  const canonical = toCloudConnectionId(connectionId);
  const roles = useRoleStore((s) => s.rolesByConnection[canonical]);
  const loading = useRoleStore((s) => s.loading);
  const error = useRoleStore((s) => s.error);
  const known = useConnectionStore((s) => s.availableConnections.some((entry) => entry.id === connectionId));
  // the backend knows only local connections by name; a cloud one is named by the connection list or the tab
  const knownName = useConnectionStore((s) => s.getConnection(connectionId)?.name) || undefined;
  const fromTitle = tab.title.startsWith(T.tabTitlePrefix) ? tab.title.slice(T.tabTitlePrefix.length) : "";
  const titledName = fromTitle && fromTitle !== T.unknownConnection ? fromTitle : undefined;
  const [details, setDetails] = useState<ConnectionDetails>(() => normaliseConnectionDetails(null, connectionId));
  const [loadingDetails, setLoadingDetails] = useState(true);
  const [notice, setNotice] = useState<Notice>(null);
  const [reconnecting, setReconnecting] = useState(false);
  const [collectionCache, setCollectionCache] = useState<Record<string, string[]>>({});
  const [loadingCollections, setLoadingCollections] = useState(false);
  const [dialog, setDialog] = useState<"create" | "edit" | null>(null);
  const [deleting, setDeleting] = useState<TeamRole | null>(null);

  const loadDetails = useCallback(async () => {
    setLoadingDetails(true);
    try {
      const raw = await useConnectionStore.getState().fetchTeamConnectionDetails(connectionId);
      setDetails(normaliseConnectionDetails(raw, connectionId));
      setNotice(null);
    } catch {
      setNotice(known ? { tone: "amber", text: T.inactive } : { tone: "red", text: T.unavailable });
    } finally {
      setLoadingDetails(false);
    }
  }, [connectionId, known]);

  useEffect(() => {
    useRoleStore.getState().setCurrentConnectionId(connectionId);
    useRoleStore.getState().fetchRoles(connectionId).catch(() => undefined);
    // the details come from the local backend; their loading flag is set as the request starts
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void loadDetails();
    return () => useRoleStore.getState().selectRole(null);
  }, [connectionId, loadDetails]);

  const loadCollections = useCallback(
    async (database: string) => {
      if (collectionCache[database]) return collectionCache[database];
      setLoadingCollections(true);
      try {
        const raw = await useConnectionStore.getState().fetchTeamConnectionDetails(connectionId, database);
        const names = (normaliseConnectionDetails(raw, connectionId).collections ?? []).map((entry) => entry.name);
        setCollectionCache((cache) => ({ ...cache, [database]: names }));
        return names;
      } catch {
        return [];
      } finally {
        setLoadingCollections(false);
      }
    },
    [collectionCache, connectionId],
  );

  const reconnect = async () => {
    setReconnecting(true);
    try {
      await useConnectionStore.getState().connectToDatabase(connectionId);
      await loadDetails();
    } catch (failure) {
      setNotice({ tone: "red", text: T.reconnectFailed + (failure instanceof Error ? failure.message : String(failure)) });
    } finally {
      setReconnecting(false);
    }
  };

  const selected = useRoleStore((s) => s.selectedRole);
  const initial = useMemo(
    () => ({ databases: tab.database ? [tab.database] : [], role: dialog === "edit" ? selected : null }),
    [tab.database, dialog, selected],
  );

  if (error) {
    return (
      <Alert variant="destructive">
        {error}{" "}
        <Button variant="outline" onClick={() => useRoleStore.getState().clearError()}>
          {T.dismiss}
        </Button>
      </Alert>
    );
  }

  const formProps = {
    onClose: () => {
      if (dialog === "edit") useRoleStore.getState().selectRole(null);
      setDialog(null);
    },
    details,
    initial,
    loadCollections,
    loadingCollections,
  };

  return (
    <section className="tw-team-view" aria-labelledby={`roles-${tab.id}`}>
      <h2 id={`roles-${tab.id}`}>{T.heading}</h2>
      <p>
        {T.managing}
        {details.name !== "Connection" ? details.name : (knownName ?? titledName ?? connectionId)}
      </p>
      {notice ? (
        <Alert className={`tw-team-notice tw-team-notice--${notice.tone}`}>
          {notice.text}
          {notice.tone === "amber" ? (
            <Button variant="outline" onClick={() => void reconnect()} disabled={reconnecting}>
              {reconnecting ? T.reconnecting : T.reconnect}
            </Button>
          ) : null}
        </Alert>
      ) : null}
      <Button disabled={loadingDetails} onClick={() => setDialog("create")}>
        {T.create}
      </Button>
      <div className="tw-team-card">
        <h3>{T.cardTitle}</h3>
        <p>{T.cardDescription}</p>
        {loading && !roles ? (
          <div aria-busy="true">
            <div className="tw-skeleton" />
            <div className="tw-skeleton" />
            <div className="tw-skeleton" />
          </div>
        ) : !roles || roles.length === 0 ? (
          <p>{T.empty}</p>
        ) : (
          <table>
            <thead>
              <tr>
                <th>Role Name</th>
                <th>Databases</th>
                <th>Collections</th>
                <th>Permissions</th>
                <th>Actions</th>
              </tr>
            </thead>
            <tbody>
              {roles.map((role) => (
                <tr key={role.id}>
                  <td>
                    <div>{role.name}</div>
                    <div>{role.description}</div>
                  </td>
                  <td title={`Databases (${role.database_names.length}): ${role.database_names.join(", ")}`}>{role.database_names.length}</td>
                  <td title={role.collection_names.length ? `Collections (${role.collection_names.length}): ${role.collection_names.join(", ")}` : "Collections (All)"}>
                    {role.collection_names.length || "All"}
                  </td>
                  <td>
                    <PermissionMarks access={role.read_write_access} />
                  </td>
                  <td>
                    <Button
                      variant="ghost"
                      aria-label={`Edit role ${role.name}`}
                      onClick={() => {
                        useRoleStore.getState().selectRole(role);
                        setDialog("edit");
                      }}
                    >
                      Edit
                    </Button>
                    <Button
                      variant="ghost"
                      aria-label={`Delete role ${role.name}`}
                      onClick={() => setDeleting(role)}
                    >
                      Delete
                    </Button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      <CreateRoleDialog open={dialog === "create"} onSubmit={(body) => useRoleStore.getState().createRole(body)} {...formProps} />
      <EditRoleDialog open={dialog === "edit"} onSubmit={(body) => useRoleStore.getState().updateRole(selected!.id, body)} {...formProps} />
      <DeleteRoleDialog role={deleting} onClose={() => setDeleting(null)} />
    </section>
  );
}
