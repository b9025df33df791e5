import { Button } from "../../../../shared/ui/Button.tsx";

export function LoadError({ title = "Couldn't load this section", message, onRetry }: { title?: string; message: string; onRetry: () => void }) {
  return (
    <div className="tw-settings-load-error" role="alert">
      <strong>{title}</strong>
      <p>{message}</p>
      <Button variant="outline" onClick={onRetry}>
        Try again
      </Button>
    </div>
  );
}
