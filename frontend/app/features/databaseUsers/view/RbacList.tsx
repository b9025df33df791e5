import { useState, type ReactNode } from "react";
import type { RbacErrorKind } from "../api/classify.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { PAGE_SIZE, useMongoRbacStore, type RbacTabData } from "../stores/mongoRbacStore.ts";
import { ConfirmDialog } from "../../../shared/ui/ConfirmDialog.tsx";
import { Table } from "../../../shared/ui/Table.tsx";
import { ErrorPanel } from "./ErrorPanel.tsx";
import { Pager } from "./Pager.tsx";
import { RBAC_TEXTS } from "./rbacTexts.ts";

export interface RbacListProps {
  data: RbacTabData;
  kind: "roles" | "users";
  page: number;
  onPage: (page: number) => void;
  onRetry: () => void;
  columns: readonly string[];
  rows: ReactNode[];
  texts: { loading: string; refreshing: string; empty: string };
}

/** A page of roles or users: loading, the error panel, or the table with its pager. */
export function RbacList({ data, kind, page, onPage, onRetry, columns, rows, texts }: RbacListProps) {
  if (data.error) return <ErrorPanel kind={data.errorKind as RbacErrorKind | null} message={data.error} onRetry={onRetry} />;
  if (data.loading && rows.length === 0) return <p className="tw-rbac__state">{texts.loading}</p>;
  return (
    <div className="tw-rbac__rows">
      {data.loading ? <p className="tw-rbac__refreshing">{texts.refreshing}</p> : null}
      <Table>
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c}>{c}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={columns.length} className="tw-rbac__empty">
                {texts.empty}
              </td>
            </tr>
          ) : (
            rows
          )}
        </tbody>
      </Table>
      <Pager
        page={page}
        pageSize={PAGE_SIZE}
        total={data.metadata.totalCount}
        hasNext={data.metadata.hasNext}
        shownCount={rows.length}
        kind={kind}
        onPage={onPage}
      />
    </div>
  );
}

/** The asked-for deletion of one role or user: the question, then the store's answer. */
export function useDeletion(tabId: string, remove: (name: string) => Promise<boolean>, onDeleted: () => void) {
  const [name, setName] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    if (name === null) return;
    setBusy(true);
    const done = await remove(name);
    setBusy(false);
    setName(null);
    if (done) onDeleted();
    else {
      const error = useMongoRbacStore.getState().getCurrentTabData(tabId).error;
      if (error) toast({ title: "Error", description: error, variant: "destructive" });
    }
  };
  const dialog = (title: (name: string) => string, question: string) => (
    <ConfirmDialog
      open={name !== null}
      onOpenChange={(open) => !open && setName(null)}
      title={name ? title(name) : ""}
      description={question}
      actionLabel={RBAC_TEXTS.delete}
      busy={busy}
      onConfirm={() => void confirm()}
    />
  );
  return { ask: setName, dialog };
}
