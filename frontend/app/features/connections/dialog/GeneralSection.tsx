import { Button } from "../../../shared/ui/Button.tsx";
import { Label } from "../../../shared/ui/Label.tsx";
import { DEFAULT_PORT, type ConnectionForm, type ConnectionType, type FormErrors, type StorageType } from "../../../shared/connectionForm/connectionForm.ts";
import * as T from "./connectionDialogTexts.ts";
import { NumberInput, SelectField, TextField, type Choice } from "./FormFields.tsx";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

export type FormUpdate = (change: (form: ConnectionForm) => void) => void;

const CONNECTION_TYPES: readonly Choice<ConnectionType>[] = [
  { value: "standalone", label: "Standalone" },
  { value: "replica_set", label: "Replica Set" },
  { value: "sharded_cluster", label: "Sharded Cluster" },
  { value: "dns_seedlist", label: "DNS Seedlist" },
];
const STORAGE: readonly Choice<StorageType>[] = [
  { value: "local", label: T.LOCAL_STORAGE },
  { value: "cloud", label: T.CLOUD_STORAGE },
];

interface Props {
  form: ConnectionForm;
  update: FormUpdate;
  errors: FormErrors;
  folderName: string | null;
  editing: boolean;
}

export function GeneralSection({ form, update, errors, folderName, editing }: Props) {
  const { general } = form;
  return (
    <div className="tw-form-section">
      <TextField
        label={T.CONNECTION_NAME}
        placeholder={T.CONNECTION_NAME_PLACEHOLDER}
        value={general.name}
        error={errors["general.name"]}
        onChange={(name) => update((f) => void (f.general.name = name))}
      />
      <TextField label={T.SELECTED_FOLDER} value={folderName ?? T.NO_FOLDER_SELECTED} readOnly onChange={() => undefined} />
      <SelectField
        label={T.STORAGE_LOCATION}
        value={general.storageType}
        choices={STORAGE}
        disabled={editing}
        onChange={(storageType) => update((f) => void (f.general.storageType = storageType))}
      />
      <SelectField
        label={T.CONNECTION_TYPE}
        value={general.connectionType}
        choices={CONNECTION_TYPES}
        onChange={(type) =>
          update((f) => {
            f.general.connectionType = type;
            if (type === "replica_set" && !f.general.replicaSet) f.general.replicaSet = { name: "", hosts: [] };
          })
        }
      />
      <div className="tw-field">
        <Label>{T.HOSTS}</Label>
        {general.hosts.map((host, index) => (
          <div className="tw-host-row" key={index}>
            <TextField
              label={T.HOSTNAME}
              value={host.hostname}
              error={errors[`general.hosts.${index}.hostname`]}
              onChange={(hostname) => update((f) => void (f.general.hosts[index]!.hostname = hostname))}
            />
            <div className="tw-field">
              <Label htmlFor={`host-port-${index}`}>{T.PORT}</Label>
              <NumberInput
                id={`host-port-${index}`}
                aria-label={T.PORT}
                value={host.port}
                aria-invalid={errors[`general.hosts.${index}.port`] ? true : undefined}
                onChange={(port) => update((f) => void (f.general.hosts[index]!.port = port))}
              />
              {errors[`general.hosts.${index}.port`] ? (
                <p className="tw-field__error" role="alert">
                  {errors[`general.hosts.${index}.port`]}
                </p>
              ) : null}
            </div>
            {general.hosts.length > 1 ? (
              <Button
                type="button"
                variant="ghost"
                size="icon"
                aria-label={T.REMOVE_HOST}
                onClick={() => update((f) => void f.general.hosts.splice(index, 1))}
              >
                <CloseIcon />
              </Button>
            ) : null}
          </div>
        ))}
        {errors["general.hosts"] ? (
          <p className="tw-field__error" role="alert">
            {errors["general.hosts"]}
          </p>
        ) : null}
        <Button type="button" variant="outline" size="sm" onClick={() => update((f) => void f.general.hosts.push({ hostname: "", port: DEFAULT_PORT }))}>
          {T.ADD_HOST}
        </Button>
      </div>
      {general.connectionType === "replica_set" ? (
        <TextField
          label={T.REPLICA_SET_NAME}
          placeholder={T.REPLICA_SET_PLACEHOLDER}
          value={general.replicaSet?.name ?? ""}
          onChange={(name) => update((f) => void (f.general.replicaSet = { name, hosts: f.general.replicaSet?.hosts ?? [] }))}
        />
      ) : null}
    </div>
  );
}
