import type { ConnectionForm, TlsProtocol, ValidationMode } from "../../../shared/connectionForm/connectionForm.ts";
import * as T from "./connectionDialogTexts.ts";
import { CertificatePicker } from "./CertificatePicker.tsx";
import { SelectField, SwitchField, TextField, type Choice } from "./FormFields.tsx";
import type { FormUpdate } from "./GeneralSection.tsx";

const PROTOCOLS: readonly Choice<TlsProtocol>[] = [
  { value: "TLS", label: "TLS" },
  { value: "TLSv1.0", label: "TLS 1.0" },
  { value: "TLSv1.1", label: "TLS 1.1" },
  { value: "TLSv1.2", label: "TLS 1.2" },
  { value: "TLSv1.3", label: "TLS 1.3" },
];
const VALIDATION: readonly Choice<ValidationMode>[] = [
  { value: "required", label: "Required" },
  { value: "optional", label: "Optional" },
  { value: "none", label: "None" },
];

export function TlsSection({ form, update }: { form: ConnectionForm; update: FormUpdate }) {
  const ssl = form.ssl;
  return (
    <div className="tw-form-section">
      <SwitchField label={T.ENABLE_TLS} checked={ssl.enabled} onChange={(on) => update((f) => void (f.ssl.enabled = on))} />
      {ssl.enabled ? (
        <>
          <SelectField label={T.PROTOCOL_VERSION} value={ssl.protocol} choices={PROTOCOLS} onChange={(protocol) => update((f) => void (f.ssl.protocol = protocol))} />
          <SwitchField
            label={T.USE_CUSTOM_CERTIFICATES}
            checked={ssl.useCertificates}
            onChange={(on) =>
              update((f) => {
                f.ssl.useCertificates = on;
                if (!on) {
                  f.ssl.caFile = "";
                  f.ssl.certificateFile = "";
                  f.ssl.certificateKeyFile = "";
                  f.ssl.passphrase = "";
                }
              })
            }
          />
          {ssl.useCertificates ? (
            <>
              <CertificatePicker
                label={T.TRUSTED_CA}
                hint={T.TRUSTED_CA_HINT}
                button={T.SELECT_CA_PEM}
                value={ssl.caFile}
                onChange={(caFile) =>
                  update((f) => {
                    f.ssl.caFile = caFile;
                    f.ssl.useSystemCA = caFile === "";
                  })
                }
              />
              <CertificatePicker
                label={T.CLIENT_CERTIFICATE}
                hint={T.CLIENT_CERTIFICATE_HINT}
                button={T.SELECT_CLIENT_PEM}
                value={ssl.certificateFile}
                onChange={(file) => update((f) => void (f.ssl.certificateFile = file))}
              />
              <CertificatePicker
                label={T.SEPARATE_KEY}
                hint={T.SEPARATE_KEY_HINT}
                button={T.SELECT_PRIVATE_KEY}
                value={ssl.certificateKeyFile}
                onChange={(file) => update((f) => void (f.ssl.certificateKeyFile = file))}
              />
              <TextField label={T.KEY_PASSPHRASE} secret value={ssl.passphrase} onChange={(passphrase) => update((f) => void (f.ssl.passphrase = passphrase))} />
            </>
          ) : null}
          <SwitchField
            label={T.ALLOW_INVALID_HOSTNAMES}
            checked={ssl.allowInvalidHostnames}
            onChange={(on) => update((f) => void (f.ssl.allowInvalidHostnames = on))}
          />
          <SwitchField
            label={T.ALLOW_INVALID_CERTIFICATES}
            checked={ssl.allowInvalidCertificates}
            onChange={(on) => update((f) => void (f.ssl.allowInvalidCertificates = on))}
          />
          <SelectField label={T.VALIDATION_MODE} value={ssl.validationMode} choices={VALIDATION} onChange={(mode) => update((f) => void (f.ssl.validationMode = mode))} />
        </>
      ) : null}
    </div>
  );
}
