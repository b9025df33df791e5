import { useEffect, useState } from "react";
import { isOrganizationOwner } from "../stores/teamOrganization.ts";
import { useSharedConnectionStore } from "../stores/sharedConnectionStore.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { openTeamTab } from "./openTeamTab.ts";
import { OwnerOnlyNotice } from "./OwnerOnlyNotice.tsx";
import { formatShareDate } from "./shareDates.ts";
import { SHARE_TEXTS as T } from "./teamTexts.ts";

/** The "shared-connection-all" tab: every shared connection of the organisation. */
export default function SharedConnectionAllView() {
  const owner = isOrganizationOwner();
  const summaries = useSharedConnectionStore((s) => s.organizationSharedConnections);
  const loading = useSharedConnectionStore((s) => s.loading);
  const error = useSharedConnectionStore((s) => s.error);
  const [search, setSearch] = useState("");

  useEffect(() => {
    if (owner) useSharedConnectionStore.getState().fetchAllSharedConnectionsByOrganization().catch(() => undefined);
  }, [owner]);

  if (!owner) return <OwnerOnlyNotice />;
  const needle = search.toLowerCase();
  const shown = summaries.filter((entry) => entry.connection_name.toLowerCase().includes(needle) || entry.connection_id.toLowerCase().includes(needle));
  return (
    <section className="tw-team-view">
      <h2>{T.allTitle}</h2>
      {error ? (
        <Alert variant="destructive">
          {error}{" "}
          <Button variant="outline" onClick={() => useSharedConnectionStore.getState().clearError()}>
            Dismiss
          </Button>
        </Alert>
      ) : null}
      <Input aria-label={T.searchConnections} placeholder={T.searchConnections} value={search} onChange={(event) => setSearch(event.target.value)} />
      {loading && summaries.length === 0 ? (
        <div aria-busy="true">
          <div className="tw-skeleton" />
          <div className="tw-skeleton" />
          <div className="tw-skeleton" />
        </div>
      ) : shown.length === 0 ? (
        <p>{search ? T.noConnectionsMatch : T.noConnectionsShared}</p>
      ) : (
        <table>
          <thead>
            <tr>
              <th>Connection Name</th>
              <th>Shared Users</th>
              <th>Last Updated</th>
              <th>Connection ID</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((entry) => (
              <tr key={entry.connection_id}>
                <td>{entry.connection_name}</td>
                <td>{entry.shared_count === 1 ? "1 user" : `${entry.shared_count} users`}</td>
                <td>{formatShareDate(entry.last_updated)}</td>
                <td title={entry.connection_id}>{entry.connection_id.slice(0, 8)}…</td>
                <td>
                  <Button variant="ghost" onClick={() => openTeamTab("shared-connection", `cloud_${entry.connection_id}`, `Shares: ${entry.connection_name || "Unknown"}`, true)}>
                    Manage
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
