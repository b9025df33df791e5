import type { TableHTMLAttributes } from "react";
import { cn } from "./cn.ts";

/** A table, framed unless told otherwise. */
export function Table({ framed = true, className, ...props }: TableHTMLAttributes<HTMLTableElement> & { framed?: boolean }) {
  return (
    <div className={cn("tw-table-wrap", framed && "tw-table-wrap--framed")}>
      <table className={cn("tw-table", className)} {...props} />
    </div>
  );
}
