import { useEffect, useState } from "react";
import { isOrganizationOwner } from "../stores/teamOrganization.ts";
import { useSharedConnectionStore } from "../stores/sharedConnectionStore.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { openConnectionManager } from "../../../state/workspaceTools.ts";
import { ConnectionSelectForRolesDialog } from "./ConnectionSelectForRolesDialog.tsx";
import { openTeamTab } from "./openTeamTab.ts";
import { OwnerOnlyNotice } from "./OwnerOnlyNotice.tsx";
import { formatShareDate } from "./shareDates.ts";
import { ROLE_TEXTS, SHARE_TEXTS as T } from "./teamTexts.ts";

export const DASHBOARD_ROWS = 5;

/** The organisation owner's overview of every share. */
export function SharedAllConnectionView() {
  const owner = isOrganizationOwner();
  const summaries = useSharedConnectionStore((s) => s.organizationSharedConnections);
  const stats = useSharedConnectionStore((s) => s.stats);
  const error = useSharedConnectionStore((s) => s.error);
  const [picking, setPicking] = useState(false);

  useEffect(() => {
    if (!owner) return;
    const store = useSharedConnectionStore.getState();
    void Promise.all([store.fetchAllSharedConnectionsByOrganization().catch(() => undefined), store.fetchStats()]);
  }, [owner]);

  if (!owner) return <OwnerOnlyNotice />;
  return (
    <section className="tw-team-view">
      {error ? (
        <Alert variant="destructive">
          {error}{" "}
          <Button variant="outline" onClick={() => useSharedConnectionStore.getState().clearError()}>
            Dismiss
          </Button>
        </Alert>
      ) : null}
      <h2>{T.dashboard}</h2>
      <dl className="tw-team-figures">
        <dt>Total Custom Roles</dt>
        <dd>{stats?.roles_count ?? 0}</dd>
        <dt>Total Cloud Connections</dt>
        <dd>{stats?.cloud_connection_count ?? 0}</dd>
        <dt>Total Users</dt>
        <dd>{stats?.total_users_count ?? 0}</dd>
      </dl>
      <section className="tw-team-card">
        <h3>Team Roles</h3>
        <p>Create and manage custom roles to define access permissions for your team members.</p>
        <p>
          Total Custom Roles: <strong>{stats?.roles_count ?? 0}</strong>
        </p>
        <Button variant="outline" onClick={() => setPicking(true)}>
          View All Roles
        </Button>
      </section>
      <section className="tw-team-card">
        <h3>Connection List</h3>
        <p>View and manage your cloud and local MongoDB connections.</p>
        <p>
          Cloud Connections: <strong>{stats?.cloud_connection_count ?? 0}</strong>
        </p>
        <Button variant="outline" onClick={openConnectionManager}>
          Manage Connections
        </Button>
      </section>
      <ConnectionSelectForRolesDialog
        open={picking}
        onClose={() => setPicking(false)}
        onSelect={(connectionId, name) => openTeamTab("roles", connectionId, ROLE_TEXTS.tabTitlePrefix + (name || ROLE_TEXTS.unknownConnection))}
      />
      <h3>Shared Connections</h3>
      <Button variant="outline" onClick={() => openTeamTab("shared-connection-all", "", T.allTitle)}>
        View All
      </Button>
      {summaries.length === 0 ? (
        <p>{T.noConnectionsShared}</p>
      ) : (
        <table>
          <thead>
            <tr>
              <th>Connection Name</th>
              <th>Users</th>
              <th>Last Updated</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {summaries.slice(0, DASHBOARD_ROWS).map((summary) => (
              <tr key={summary.connection_id}>
                <td>{summary.connection_name}</td>
                <td>{summary.shared_count}</td>
                <td>{formatShareDate(summary.last_updated)}</td>
                <td>
                  <Button variant="ghost" onClick={() => openTeamTab("shared-connection", `cloud_${summary.connection_id}`, `Shares: ${summary.connection_name}`)}>
                    Details
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <h3>About Organization-Level Shared Connections</h3>
      <ul>
        <li>
          <strong>Custom Role-Based Sharing</strong> People you share with using a custom role connect with your credentials. Tarnwick limits what they can see and change to the role&apos;s
          databases, collections and read/write access.
        </li>
        <li>
          <strong>Immutable Shared Connections</strong> End users cannot modify, delete, or tamper with the shared connection in any way.
        </li>
        <li>
          <strong>Granular Access Control</strong> Enforce fine-grained RBAC with restrictions on databases, collections, and read/write permissions.
        </li>
        <li>
          <strong>Default Role Assignment</strong> Optionally assign a default role when sharing to streamline access setup.
        </li>
      </ul>
    </section>
  );
}
