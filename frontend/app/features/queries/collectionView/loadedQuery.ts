// A saved, recorded or file query loaded into a collection tab fills its text fields.
import { toShellText } from "../../../shared/shellParser/index.ts";
import { useQuerySyncStore } from "../../../queryKit/stores/querySyncStore.ts";
import type { LoadedQuery } from "../../../queryKit/queryToolbar/toolbarActions.ts";

const asText = (value: unknown) =>
  value === undefined || value === null || (typeof value === "object" && Object.keys(value as object).length === 0)
    ? "{}"
    : toShellText(value);

/** Fills Query, Projection and Sort and empties Skip and Limit; false when the value is no find query. */
export function applyLoadedFindQuery(tabId: string, value: LoadedQuery): boolean {
  const isFind = value.type === "query" || value.filter !== undefined || value.projection !== undefined || value.sort !== undefined;
  if (!isFind) return false;
  useQuerySyncStore.getState().updateTextQuery(tabId, {
    query: asText(value.filter),
    projection: asText(value.projection),
    sort: asText(value.sort),
    skip: "",
    limit: "",
  });
  return true;
}
