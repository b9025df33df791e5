import { useEffect, useState } from "react";
import { describeShareError } from "../api/shareErrors.ts";
import { toCloudConnectionId } from "../api/connectionIds.ts";
import type { Share } from "../api/teamServices.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useSharedConnectionStore } from "../stores/sharedConnectionStore.ts";
import { isLoginMissing } from "../../../state/connectionGroups.ts";
import { NoDatabaseLoginBadge } from "../../../shared/ui/NoDatabaseLoginBadge.tsx";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { EditShareDialog } from "./EditShareDialog.tsx";
import { ShareConnectionDialog } from "./ShareConnectionDialog.tsx";
import { PermissionMarks } from "./PermissionMark.tsx";
import { removedDescription, SHARE_TEXTS as T } from "./teamTexts.ts";

const plain = (id: string) => toCloudConnectionId(id.replace(/^cloud_/, ""));
const nameOf = (share: Share) => share.user?.fullName || share.user_id;

/** Who has access to one cloud connection, and the dialogs that change it. */
export function SharedConnectionView({ connectionId }: { connectionId: string }) {
  const canonical = toCloudConnectionId(connectionId);
  const shares = useSharedConnectionStore((s) => s.sharedConnectionsByConnection[canonical]);
  const loading = useSharedConnectionStore((s) => s.loading);
  const error = useSharedConnectionStore((s) => s.error);
  const connection = useConnectionStore((s) => s.availableConnections.find((entry) => plain(entry.id) === plain(connectionId)));
  const [loadProblem, setLoadProblem] = useState<string | null>(null);
  const [sharing, setSharing] = useState(false);
  const [removing, setRemoving] = useState<Share | null>(null);
  const [editing, setEditing] = useState<Share | null>(null);

  const reload = () =>
    useSharedConnectionStore
      .getState()
      .fetchSharedConnectionsByConnection(connectionId)
      .then(() => setLoadProblem(null))
      .catch((failure: unknown) => setLoadProblem(T.loadFailed + (failure instanceof Error ? failure.message : String(failure))));

  useEffect(() => {
    void reload();
    return () => useSharedConnectionStore.getState().selectSharedConnection(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [connectionId]);

  const remove = async (share: Share) => {
    setRemoving(null);
    try {
      const { databaseLoginRemoved } = await useSharedConnectionStore.getState().deleteSharedConnection(share);
      if (databaseLoginRemoved === false) toast({ title: T.removedButUser, description: removedDescription(share.mongodb_username, share.db_name), variant: "destructive" });
      else toast({ title: T.removed });
    } catch (failure) {
      toast({ ...describeShareError(failure, T.removeFailed), variant: "destructive" });
    }
    void reload();
  };

  const dismiss = () => {
    useSharedConnectionStore.getState().clearError();
    setLoadProblem(null);
  };
  if (loadProblem || error) {
    return (
      <Alert variant="destructive">
        {loadProblem ?? error}{" "}
        <Button variant="outline" onClick={dismiss}>
          Dismiss
        </Button>
      </Alert>
    );
  }
  if (loading && !shares) {
    return (
      <div aria-busy="true">
        <div className="tw-skeleton" />
        <div className="tw-skeleton" />
        <div className="tw-skeleton" />
      </div>
    );
  }
  if (!connection) return <Alert variant="destructive">{T.notFound}</Alert>;

  return (
    <section className="tw-team-view">
      <h2>{T.heading}</h2>
      <p>
        {T.manage}
        {connection.name || `ID: ${connectionId}`}
      </p>
      <Button onClick={() => setSharing(true)}>{T.share}</Button>
      {!shares || shares.length === 0 ? (
        <div>
          <p>{T.empty}</p>
          <p>{T.emptyHint}</p>
        </div>
      ) : (
        <table>
          <thead>
            <tr>
              <th>User</th>
              <th>Role</th>
              <th>Permissions</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {shares.map((share) => (
              <tr key={share.id}>
                <td>
                  <div>{nameOf(share)}</div>
                  <div>{share.user?.email}</div>
                </td>
                <td
                  title={[
                    share.role?.name ?? T.unknownRole,
                    share.role?.description || T.noDescription,
                    "Databases: " + (share.role?.database_names.length ? share.role.database_names.join(", ") : T.noDatabases),
                    "Collections: " + (share.role?.collection_names.length ? share.role.collection_names.join(", ") : T.noCollections),
                  ].join("\n")}
                >
                  {share.role?.name ?? T.unknownRole}
                  {isLoginMissing(share) ? <NoDatabaseLoginBadge roleType={share.role_type} /> : null}
                </td>
                <td>
                  {share.role_type === "mongodb" ? (
                    "mongoDBRBAC"
                  ) : (
                    <PermissionMarks access={share.role?.read_write_access} />
                  )}
                </td>
                <td>
                  <Button variant="ghost" aria-label={`Edit access for ${nameOf(share)}`} onClick={() => setEditing(share)}>
                    Edit
                  </Button>
                  <Button variant="ghost" aria-label={`Remove access for ${nameOf(share)}`} onClick={() => setRemoving(share)}>
                    Remove
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <ShareConnectionDialog open={sharing} onClose={() => setSharing(false)} connectionId={connectionId} connectionName={connection.name || null} onShared={() => void reload()} />
      <EditShareDialog share={editing} onClose={() => setEditing(null)} connectionId={connectionId} connectionName={connection.name || null} onSaved={() => void reload()} />
      <Dialog open={removing !== null} onOpenChange={(open) => (!open ? setRemoving(null) : undefined)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{T.removeTitle}</DialogTitle>
            <DialogDescription>
              Are you sure you want to remove access for {removing ? nameOf(removing) : ""}? They will no longer be able to access this connection.
            </DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" onClick={() => setRemoving(null)}>
              Cancel
            </Button>
            <Button variant="destructive" onClick={() => removing && void remove(removing)}>
              {T.removeAccess}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </section>
  );
}
