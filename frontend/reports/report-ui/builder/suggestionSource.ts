import type { Suggestion } from "./newBlocks.ts";

export const SUGGESTIONS_FAILED = "Suggestions failed";

export type SuggestionFunction = (reportId: string, context: { analysisGoals: string } | undefined, dataSourceId: string | undefined) => Promise<Suggestion[]>;

interface SuggestionsClient {
  getSuggestions(reportId: string, context?: unknown, dataSourceId?: string): Promise<Record<string, unknown>>;
}

/** The cloud service's suggestions: a reply without success fails with its error. */
export function cloudSuggestions(client: SuggestionsClient): SuggestionFunction {
  return async (reportId, context, dataSourceId) => {
    const reply = await client.getSuggestions(reportId, context, dataSourceId);
    if (reply.success === false) throw new Error(typeof reply.error === "string" && reply.error ? reply.error : SUGGESTIONS_FAILED);
    const suggestions = (reply.data as { suggestions?: unknown } | undefined)?.suggestions;
    return Array.isArray(suggestions) ? (suggestions as Suggestion[]) : [];
  };
}
