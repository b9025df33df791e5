export const SKELETON_ROWS = 6;

/** The report list while its first page loads. */
export function ReportsSkeleton() {
  return (
    <ul className="rm-skeleton" data-testid="reports-skeleton-rows" aria-label="Loading reports" aria-busy="true">
      {Array.from({ length: SKELETON_ROWS }, (_, i) => (
        <li key={i} className="rm-skeleton__row" />
      ))}
    </ul>
  );
}
