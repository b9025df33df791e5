import { useState, type ReactNode } from "react";
import { Button } from "../../../shared/ui/Button.tsx";
import { COMPRESSORS, type Compressor, type ConnectionForm, type FormErrors, type ReadPreference } from "../../../shared/connectionForm/connectionForm.ts";
import * as T from "./connectionDialogTexts.ts";
import { NumberField, SelectField, SwitchField, TextField, type Choice } from "./FormFields.tsx";
import type { FormUpdate } from "./GeneralSection.tsx";

const READ_PREFERENCES: readonly Choice<ReadPreference>[] = [
  { value: "primary", label: "Primary" },
  { value: "primaryPreferred", label: "Primary Preferred" },
  { value: "secondary", label: "Secondary" },
  { value: "secondaryPreferred", label: "Secondary Preferred" },
  { value: "nearest", label: "Nearest" },
];
const COMPRESSOR_LABELS: Record<Compressor, string> = { snappy: "Snappy", zlib: "zlib", zstd: "zstd" };

function Collapsible({ title, open, onToggle, children }: { title: string; open: boolean; onToggle: () => void; children: ReactNode }) {
  return (
    <section className="tw-collapsible">
      <Button type="button" variant="ghost" aria-expanded={open} onClick={onToggle}>
        {title}
      </Button>
      {open ? <div className="tw-collapsible__body">{children}</div> : null}
    </section>
  );
}

export function AdvancedSection({ form, update, errors }: { form: ConnectionForm; update: FormUpdate; errors: FormErrors }) {
  const [openSection, setOpenSection] = useState<string | null>(T.READ_PREFERENCES);
  const { advanced } = form;
  const section = (title: string, children: ReactNode) => (
    <Collapsible title={title} open={openSection === title} onToggle={() => setOpenSection(openSection === title ? null : title)}>
      {children}
    </Collapsible>
  );
  return (
    <div className="tw-form-section">
      {section(
        T.READ_PREFERENCES,
        <>
          <SwitchField label={T.READ_ONLY_MODE} checked={advanced.readOnly} onChange={(on) => update((f) => void (f.advanced.readOnly = on))} />
          <SelectField
            label={T.READ_PREFERENCE}
            value={advanced.readPreference}
            choices={READ_PREFERENCES}
            onChange={(value) => update((f) => void (f.advanced.readPreference = value))}
          />
        </>,
      )}
      {section(
        T.WRITE_CONCERN,
        <>
          <TextField
            label={T.WRITE_CONCERN_W}
            placeholder={T.WRITE_CONCERN_W_PLACEHOLDER}
            value={String(advanced.writeConcern.w)}
            error={errors["advanced.writeConcern.w"]}
            onChange={(w) => update((f) => void (f.advanced.writeConcern.w = w))}
          />
          <NumberField
            label={T.WRITE_CONCERN_TIMEOUT}
            value={advanced.writeConcern.wtimeoutMS}
            error={errors["advanced.writeConcern.wtimeoutMS"]}
            onChange={(value) => update((f) => void (f.advanced.writeConcern.wtimeoutMS = value))}
          />
          <SwitchField label={T.JOURNAL} checked={advanced.writeConcern.journal} onChange={(on) => update((f) => void (f.advanced.writeConcern.journal = on))} />
        </>,
      )}
      {section(
        T.CONNECTION_POOLING,
        <>
          {(
            [
              [T.MAX_POOL_SIZE, "maxPoolSize"],
              [T.MIN_POOL_SIZE, "minPoolSize"],
              [T.MAX_IDLE_TIME, "maxIdleTimeMS"],
            ] as const
          ).map(([label, key]) => (
            <NumberField
              key={key}
              label={label}
              value={advanced.pooling[key]}
              error={errors[`advanced.pooling.${key}`]}
              onChange={(value) => update((f) => void (f.advanced.pooling[key] = value))}
            />
          ))}
        </>,
      )}
      {section(
        T.TIMEOUTS,
        <>
          {(
            [
              [T.CONNECT_TIMEOUT, "connectTimeoutMS"],
              [T.SOCKET_TIMEOUT, "socketTimeoutMS"],
              [T.SERVER_SELECTION_TIMEOUT, "serverSelectionTimeoutMS"],
              [T.HEARTBEAT_FREQUENCY, "heartbeatFrequencyMS"],
              [T.LOCAL_THRESHOLD, "localThresholdMS"],
            ] as const
          ).map(([label, key]) => (
            <NumberField
              key={key}
              label={label}
              value={advanced.timeouts[key]}
              error={errors[`advanced.timeouts.${key}`]}
              onChange={(value) => update((f) => void (f.advanced.timeouts[key] = value))}
            />
          ))}
        </>,
      )}
      {section(
        T.RETRYABLE,
        <>
          <SwitchField label={T.RETRY_WRITES} checked={advanced.retryable.retryWrites} onChange={(on) => update((f) => void (f.advanced.retryable.retryWrites = on))} />
          <SwitchField label={T.RETRY_READS} checked={advanced.retryable.retryReads} onChange={(on) => update((f) => void (f.advanced.retryable.retryReads = on))} />
        </>,
      )}
      {section(
        T.COMPRESSION,
        <>
          {COMPRESSORS.map((compressor) => (
            <SwitchField
              key={compressor}
              label={COMPRESSOR_LABELS[compressor]}
              checked={advanced.compression.includes(compressor)}
              onChange={(on) =>
                update((f) => {
                  const rest = f.advanced.compression.filter((entry) => entry !== compressor);
                  f.advanced.compression = on ? [...rest, compressor] : rest;
                })
              }
            />
          ))}
        </>,
      )}
    </div>
  );
}
