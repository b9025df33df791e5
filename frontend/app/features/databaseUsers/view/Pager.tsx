import { Button } from "../../../shared/ui/Button.tsx";
import { ChevronLeftIcon, ChevronRightIcon } from "../../../shared/ui/icons.tsx";
import { pageCount, pagerItems } from "./rbacForms.ts";
import { RBAC_TEXTS, pageLabel, showing } from "./rbacTexts.ts";

export interface PagerProps {
  page: number;
  pageSize: number;
  total: number;
  hasNext: boolean;
  shownCount: number;
  kind: "roles" | "users";
  onPage: (page: number) => void;
}

/** "Showing a–b of n" and the page buttons, shown once there is more than one page's worth. */
export function Pager({ page, pageSize, total, hasNext, shownCount, kind, onPage }: PagerProps) {
  if (total <= pageSize) return null;
  const pages = pageCount(total, pageSize);
  const first = (page - 1) * pageSize + 1;
  const last = (page - 1) * pageSize + shownCount;
  const nextPossible = hasNext || page < pages;
  return (
    <div className="tw-rbac__pager">
      <span>{showing(first, last, total, kind)}</span>
      <nav className="tw-rbac__pages" aria-label={`${kind} pages`}>
        <Button variant="outline" size="sm" aria-label={RBAC_TEXTS.previousPage} disabled={page <= 1} onClick={() => onPage(page - 1)}>
          <ChevronLeftIcon />
        </Button>
        {pagerItems(page, pages).map((item) =>
          item.kind === "gap" ? (
            <span key={`gap-${item.after}`} className="tw-rbac__gap">
              {RBAC_TEXTS.gap}
            </span>
          ) : (
            <Button
              key={item.page}
              size="sm"
              variant={item.page === page ? "default" : "outline"}
              aria-label={pageLabel(item.page)}
              aria-current={item.page === page ? "page" : undefined}
              onClick={() => onPage(item.page)}
            >
              {item.page}
            </Button>
          ),
        )}
        <Button variant="outline" size="sm" aria-label={RBAC_TEXTS.nextPage} disabled={!nextPossible} onClick={() => onPage(page + 1)}>
          <ChevronRightIcon />
        </Button>
      </nav>
    </div>
  );
}
