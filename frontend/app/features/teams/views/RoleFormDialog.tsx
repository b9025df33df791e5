import { useEffect, useState } from "react";
import type { ConnectionDetails } from "../api/connectionDetails.ts";
import { offersWrite } from "../api/connectionDetails.ts";
import { describeShareError } from "../api/shareErrors.ts";
import type { RoleBody, TeamRole } from "../api/teamServices.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../../shared/ui/Dialog.tsx";
import { Input } from "../../../shared/ui/Input.tsx";
import { ROLE_TEXTS as T } from "./teamTexts.ts";

export interface RoleFormDialogProps {
  mode: "create" | "edit";
  open: boolean;
  onClose: () => void;
  details: ConnectionDetails;
  initial: { databases: string[]; role: TeamRole | null };
  loadCollections: (database: string) => Promise<string[]>;
  loadingCollections: boolean;
  onSubmit: (body: RoleBody) => Promise<unknown>;
}

/** The role form; create and edit differ only in their start, title and buttons. */
export function RoleFormDialog({ mode, open, onClose, details, initial, loadCollections, loadingCollections, onSubmit }: RoleFormDialogProps) {
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [databases, setDatabases] = useState<string[]>([]);
  const [specific, setSpecific] = useState(false);
  const [collections, setCollections] = useState<string[]>([]);
  const [available, setAvailable] = useState<string[]>([]);
  const [search, setSearch] = useState("");
  const [access, setAccess] = useState<string[]>(["read"]);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    // each opening starts the form again from the role (or the tab's database)
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setName(initial.role?.name ?? "");
    setDescription(initial.role?.description ?? "");
    setDatabases(initial.role?.database_names ?? initial.databases);
    const chosen = initial.role?.collection_names ?? [];
    setSpecific(chosen.length > 0);
    setCollections(chosen);
    setAccess(initial.role?.read_write_access.includes("write") ? ["read", "write"] : ["read"]);
    setSearch("");
    setProblem(null);
    const single = (initial.role?.database_names ?? initial.databases).length === 1 ? (initial.role?.database_names ?? initial.databases)[0] : undefined;
    if (chosen.length > 0 && single) void loadCollections(single).then(setAvailable);
  }, [open, initial, loadCollections]);

  const writeOffered = offersWrite(details, databases);
  const single = databases.length === 1 ? databases[0] : undefined;

  const toggleDatabase = (database: string, on: boolean) => {
    const next = on ? [...databases, database] : databases.filter((entry) => entry !== database);
    setDatabases(next);
    if (next.length !== 1) {
      setSpecific(false);
      setCollections([]);
    } else if (specific && on) void loadCollections(next[0]!).then(setAvailable);
  };

  const chooseSpecific = (on: boolean) => {
    setSpecific(on);
    if (!on) setCollections([]);
    else if (single) void loadCollections(single).then(setAvailable);
  };

  const submit = async () => {
    if (name.trim().length < 2) return setProblem(T.nameShort);
    if (description.trim().length < 5) return setProblem(T.descriptionShort);
    if (databases.length === 0) return setProblem(T.noDatabase);
    if (access.length === 0) return setProblem(T.noPermission);
    setBusy(true);
    setProblem(null);
    try {
      await onSubmit({ name: name.trim(), description: description.trim(), databaseNames: databases, collectionNames: specific ? collections : [], readWriteAccess: access });
      onClose();
    } catch (error) {
      setProblem(describeShareError(error, mode === "create" ? T.createFailed : T.updateFailed).description);
    } finally {
      setBusy(false);
    }
  };

  const shown = available.filter((entry) => entry.toLowerCase().includes(search.toLowerCase()));
  return (
    <Dialog open={open} onOpenChange={(next) => (!next ? onClose() : undefined)}>
      <DialogContent guarded={busy} aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{mode === "create" ? T.createTitle : T.editTitle}</DialogTitle>
        </DialogHeader>
        <div className="tw-team-form">
          <label>
            {T.roleName}
            <Input value={name} placeholder={T.roleNamePlaceholder} onChange={(event) => setName(event.target.value)} />
          </label>
          <label>
            {T.description}
            <Input value={description} placeholder={T.descriptionPlaceholder} onChange={(event) => setDescription(event.target.value)} />
          </label>
          <fieldset>
            <legend>{T.databaseSelection}</legend>
            {details.databases.map((database) => (
              <label key={database.name}>
                <input type="checkbox" checked={databases.includes(database.name)} onChange={(event) => toggleDatabase(database.name, event.target.checked)} />
                {database.name} ({database.user_role.label})
              </label>
            ))}
          </fieldset>
          <fieldset>
            <legend>{T.collectionAccess}</legend>
            <label>
              <input type="radio" name="collection-mode" checked={!specific} onChange={() => chooseSpecific(false)} />
              {T.allCollections} {T.allCollectionsHint}
            </label>
            <label>
              <input type="radio" name="collection-mode" checked={specific} disabled={!single} onChange={() => chooseSpecific(true)} />
              {T.specificCollections} {single ? T.specificHint : T.specificDisabledHint}
            </label>
            {specific ? (
              <div>
                {mode === "create" ? <Input value={search} placeholder={T.searchCollections} onChange={(event) => setSearch(event.target.value)} /> : null}
                {loadingCollections ? (
                  <p>{T.loadingCollections}</p>
                ) : shown.length === 0 ? (
                  <p>{search ? T.noMatch : T.noCollections}</p>
                ) : (
                  shown.map((collection) => (
                    <label key={collection}>
                      <input
                        type="checkbox"
                        checked={collections.includes(collection)}
                        onChange={(event) => setCollections(event.target.checked ? [...collections, collection] : collections.filter((entry) => entry !== collection))}
                      />
                      {collection}
                    </label>
                  ))
                )}
              </div>
            ) : null}
          </fieldset>
          <fieldset>
            <legend>{T.permissions}</legend>
            <label>
              <input
                type="checkbox"
                checked={access.includes("read")}
                disabled={access.includes("write")}
                onChange={(event) => setAccess(event.target.checked ? ["read"] : [])}
              />
              {T.read} {access.includes("write") ? T.readHint : null}
            </label>
            <label>
              <input
                type="checkbox"
                checked={access.includes("write")}
                disabled={!writeOffered}
                onChange={(event) => setAccess(event.target.checked ? ["read", "write"] : ["read"])}
              />
              {T.write} {writeOffered ? null : T.writeHint}
            </label>
          </fieldset>
          {problem ? <Alert variant="destructive">{problem}</Alert> : null}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose} disabled={busy}>
            {T.cancel}
          </Button>
          <Button onClick={() => void submit()} disabled={busy}>
            {mode === "create" ? (busy ? T.creating : T.create) : busy ? T.saving : T.save}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

type FixedModeProps = Omit<RoleFormDialogProps, "mode">;

/** "Create New Role". */
export const CreateRoleDialog = (props: FixedModeProps) => <RoleFormDialog mode="create" {...props} />;

/** "Edit Role", starting from the selected role. */
export const EditRoleDialog = (props: FixedModeProps) => <RoleFormDialog mode="edit" {...props} />;
