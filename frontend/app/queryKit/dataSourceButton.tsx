// The query tabs offer to save what they show as a data source. The wizard behind that button
// belongs to the data-source feature, so the workspace hands the button in and the tabs show it.
import type { ComponentType } from "react";
import type { SourceType } from "../shared/reportPlans/reportPlanService.ts";

/** The query on screen, as the data-source wizard starts from it. */
export interface WizardContext {
  connectionId: string;
  database: string;
  collection: string;
  query?: Record<string, unknown>;
  pipeline?: unknown[];
  documents?: unknown[];
  limit?: number;
  skip?: number;
}

export interface DataSourceButtonProps {
  sourceType: SourceType;
  /** Read when the button is pressed, so the wizard sees the query on screen at that moment. */
  context: () => WizardContext;
  disabled?: boolean;
}

let provided: ComponentType<DataSourceButtonProps> | null = null;

export function provideDataSourceButton(button: ComponentType<DataSourceButtonProps>): void {
  provided = button;
}

export function DataSourceButton(props: DataSourceButtonProps) {
  const Provided = provided;
  return Provided ? <Provided {...props} /> : null;
}
