export const NOT_FOUND_TEXTS = {
  title: "Report Not Found",
  message: "The requested report could not be found.",
  reportId: (id: string) => `Report ID: ${id}`,
  tryHeading: "What you can try:",
  tips: ["• Check if the report ID is correct", "• Verify you have access to this report", "• Contact the person who shared this report"],
  back: "Back to Reports",
  tryAgain: "Try Again",
} as const;

export interface ReportNotFoundProps {
  title?: string;
  message?: string;
  reportId?: string | null | undefined;
  onBack?: (() => void) | undefined;
  showBackButton?: boolean;
  showTryAgain?: boolean;
  onTryAgain?: (() => void) | undefined;
}

export function ReportNotFound({ title = NOT_FOUND_TEXTS.title, message = NOT_FOUND_TEXTS.message, reportId, onBack, showBackButton = true, showTryAgain = true, onTryAgain }: ReportNotFoundProps) {
  return (
    <div className="rv-state" role="alert" data-testid="report-not-found">
      <h2>{title}</h2>
      <p>{message}</p>
      {reportId && <p><code>{NOT_FOUND_TEXTS.reportId(reportId)}</code></p>}
      <h3>{NOT_FOUND_TEXTS.tryHeading}</h3>
      <ul>
        {NOT_FOUND_TEXTS.tips.map((tip) => (
          <li key={tip}>{tip}</li>
        ))}
      </ul>
      {showBackButton && <button type="button" onClick={() => onBack?.()}>{NOT_FOUND_TEXTS.back}</button>}
      {showTryAgain && <button type="button" onClick={() => (onTryAgain ? onTryAgain() : location.reload())}>{NOT_FOUND_TEXTS.tryAgain}</button>}
    </div>
  );
}
