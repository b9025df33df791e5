import { EmptyState } from "../kit/EmptyState.tsx";

// The mongosh set-up page is not part of this build yet.
export function ShellPage() {
  return <EmptyState title="MongoDB Shell" description="The mongosh binary used by the Shell tab on this computer." />;
}
