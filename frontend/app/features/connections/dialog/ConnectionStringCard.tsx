import { useEffect, useState } from "react";
import { Button } from "../../../shared/ui/Button.tsx";
import { Card, CardContent, CardHeader, CardTitle } from "../../../shared/ui/Card.tsx";
import type { ConnectionForm } from "../../../shared/connectionForm/connectionForm.ts";
import * as T from "./connectionDialogTexts.ts";
import { buildConnectionString } from "./connectionString.ts";

/** The connection string of the form, the password masked; Copy copies it whole. */
export function ConnectionStringCard({ form }: { form: ConnectionForm }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), T.COPIED_FOR_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <Card className="tw-connection-string">
      <CardHeader>
        <CardTitle>{T.CONNECTION_STRING}</CardTitle>
        <Button
          type="button"
          variant="outline"
          size="sm"
          onClick={() => {
            void navigator.clipboard?.writeText(buildConnectionString(form)).then(() => setCopied(true), () => undefined);
          }}
        >
          {copied ? T.COPIED : T.COPY}
        </Button>
      </CardHeader>
      <CardContent>
        <code data-testid="connection-string-preview">{buildConnectionString(form, { maskPassword: true })}</code>
      </CardContent>
    </Card>
  );
}
