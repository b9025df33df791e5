export function SkeletonRows({ label = "Loading" }: { label?: string }) {
  return (
    <div className="tw-settings-skeleton" role="status" aria-label={label}>
      <div />
      <div />
      <div />
    </div>
  );
}
