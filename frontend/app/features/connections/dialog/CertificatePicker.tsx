import { useRef, useState } from "react";
import { isDesktopApp } from "../../../shared/native/index.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Label } from "../../../shared/ui/Label.tsx";
import {
  CERTIFICATE_READ_FAILED,
  PEM_ACCEPT,
  certificateFromBrowserFile,
  pickCertificateInDesktop,
} from "../../../shared/connectionForm/certificateFile.ts";
import type { CertificateField, CertificateFile } from "../../../shared/connectionForm/connectionForm.ts";
import * as T from "./connectionDialogTexts.ts";
import { CloseIcon } from "../../../shared/ui/icons.tsx";

interface Props {
  label: string;
  hint: string;
  button: string;
  value: CertificateField;
  onChange: (value: CertificateField) => void;
}

const nameOf = (value: CertificateField) => (typeof value === "string" ? value.split(/[\\/]/).pop() || value : value.filename);

/** One certificate field: a pick button, or the picked file's name with a remove button. */
export function CertificatePicker({ label, hint, button, value, onChange }: Props) {
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const take = (picked: CertificateFile | null) => {
    setError(null);
    if (picked) onChange(picked);
  };
  const pick = () => {
    if (isDesktopApp()) {
      pickCertificateInDesktop().then(take, () => setError(CERTIFICATE_READ_FAILED));
    } else {
      input.current?.click();
    }
  };
  return (
    <div className="tw-field">
      <Label>{label}</Label>
      <p className="tw-field__hint">{hint}</p>
      {value ? (
        <div className="tw-certificate">
          <span>
            {T.SELECTED} {nameOf(value)}
          </span>
          <Button type="button" variant="ghost" size="sm" aria-label={`${T.REMOVE_FILE} ${label}`} onClick={() => onChange("")}>
            <CloseIcon />
          </Button>
        </div>
      ) : (
        <Button type="button" variant="outline" size="sm" onClick={pick}>
          {button}
        </Button>
      )}
      <input
        ref={input}
        type="file"
        hidden
        accept={PEM_ACCEPT}
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) certificateFromBrowserFile(file).then(take, () => setError(CERTIFICATE_READ_FAILED));
        }}
      />
      {error ? (
        <p className="tw-field__error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
