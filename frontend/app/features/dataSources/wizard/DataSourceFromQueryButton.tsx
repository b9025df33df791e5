import { useState } from "react";
import { Button } from "../../../shared/ui/Button.tsx";
import type { DataSourceButtonProps } from "../../../queryKit/dataSourceButton.tsx";
import { DataSourceWizardFlow } from "./DataSourceWizardFlow.tsx";
import type { WizardContext } from "./PlanningWizard.tsx";

export const FROM_QUERY_TEXTS = {
  label: "Save as Data Source",
  tooltip: "Create a reusable data source from this query",
} as const;

export type DataSourceFromQueryButtonProps = DataSourceButtonProps;

export function DataSourceFromQueryButton({ sourceType, context, disabled = false }: DataSourceFromQueryButtonProps) {
  // The flow stays mounted after the wizard closes, so the attach prompt can follow the generation.
  const [taken, setTaken] = useState<WizardContext | null>(null);
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button
        variant="outline"
        size="sm"
        data-testid="data-source-from-query-button"
        title={FROM_QUERY_TEXTS.tooltip}
        disabled={disabled}
        onClick={() => {
          setTaken(context());
          setOpen(true);
        }}
      >
        {FROM_QUERY_TEXTS.label}
      </Button>
      {taken ? <DataSourceWizardFlow open={open} onOpenChange={setOpen} sourceType={sourceType} context={taken} /> : null}
    </>
  );
}
