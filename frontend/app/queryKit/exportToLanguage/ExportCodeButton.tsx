// The "Export Code" toolbar button; the dialog, the translator and its targets
// load only when a user opens it.
import { lazy, Suspense, useState } from "react";
import { exportConnectionInfo, type ExportInput } from "../driverCode/exportInput.ts";
import { Button } from "../../shared/ui/Button.tsx";

const ExportQueryDialog = lazy(() => import("./ExportQueryDialog.tsx"));

export const EXPORT_CODE_LABEL = "Export Code";

export interface ExportCodeButtonProps {
  disabled: boolean;
  database: string;
  collection: string;
  /** The input as it stands when the dialog opens. */
  input: () => ExportInput;
}

export function ExportCodeButton({ disabled, database, collection, input }: ExportCodeButtonProps) {
  const [opened, setOpened] = useState<ExportInput | null>(null);
  const { uri, namespace } = exportConnectionInfo({ database, collection });
  return (
    <>
      <Button variant="outline" disabled={disabled} onClick={() => setOpened(input())}>
        {EXPORT_CODE_LABEL}
      </Button>
      {opened ? (
        <Suspense fallback={null}>
          <ExportQueryDialog isOpen onClose={() => setOpened(null)} inputExpression={opened} uri={uri} namespace={namespace} />
        </Suspense>
      ) : null}
    </>
  );
}
