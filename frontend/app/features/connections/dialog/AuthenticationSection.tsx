import type { AuthMechanism, ConnectionForm, FormErrors } from "../../../shared/connectionForm/connectionForm.ts";
import * as T from "./connectionDialogTexts.ts";
import { SelectField, SwitchField, TextField, type Choice } from "./FormFields.tsx";
import type { FormUpdate } from "./GeneralSection.tsx";

const MECHANISMS: readonly Choice<AuthMechanism>[] = [
  { value: "none", label: "No Authentication" },
  { value: "SCRAM-SHA-256", label: "SCRAM-SHA-256" },
  { value: "SCRAM-SHA-1", label: "SCRAM-SHA-1" },
  { value: "MONGODB-X509", label: "X.509" },
  { value: "GSSAPI", label: "GSSAPI (Kerberos)" },
  { value: "PLAIN", label: "PLAIN (LDAP)" },
];

export function AuthenticationSection({ form, update, errors }: { form: ConnectionForm; update: FormUpdate; errors: FormErrors }) {
  const auth = form.authentication;
  const withLogin = auth.mechanism.startsWith("SCRAM") || auth.mechanism === "PLAIN";
  return (
    <div className="tw-form-section">
      <SelectField
        label={T.AUTHENTICATION_METHOD}
        value={auth.mechanism}
        choices={MECHANISMS}
        onChange={(mechanism) => update((f) => void (f.authentication.mechanism = mechanism))}
      />
      {auth.mechanism !== "none" ? (
        <>
          <TextField
            label={T.AUTHENTICATION_DATABASE}
            placeholder="admin"
            value={auth.authSource}
            onChange={(authSource) => update((f) => void (f.authentication.authSource = authSource))}
          />
          {withLogin ? (
            <>
              <TextField
                label={T.USERNAME}
                value={auth.username}
                error={errors["authentication.username"]}
                onChange={(username) => update((f) => void (f.authentication.username = username))}
              />
              <TextField label={T.PASSWORD} secret value={auth.password} onChange={(password) => update((f) => void (f.authentication.password = password))} />
            </>
          ) : null}
          {auth.mechanism === "GSSAPI" ? (
            <>
              <TextField
                label={T.SERVICE_NAME}
                placeholder="mongodb"
                value={auth.gssapi.serviceName}
                onChange={(serviceName) => update((f) => void (f.authentication.gssapi.serviceName = serviceName))}
              />
              <TextField
                label={T.SERVICE_REALM}
                value={auth.gssapi.serviceRealm}
                onChange={(serviceRealm) => update((f) => void (f.authentication.gssapi.serviceRealm = serviceRealm))}
              />
              <SwitchField
                label={T.CANONICALIZE_HOSTNAME}
                checked={auth.gssapi.canonicalizeHostname}
                onChange={(on) => update((f) => void (f.authentication.gssapi.canonicalizeHostname = on))}
              />
            </>
          ) : null}
          <SwitchField
            label={T.REMEMBER_CREDENTIALS}
            checked={auth.rememberCredentials}
            onChange={(on) => update((f) => void (f.authentication.rememberCredentials = on))}
          />
        </>
      ) : null}
    </div>
  );
}
