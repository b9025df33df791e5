// What the dialog shows for a failure: the first row that matches wins.
export type AiErrorPhase = "context" | "generation";

export interface AiErrorText {
  title: string;
  description: string;
}

const NETWORK_CODES = ["ECONNABORTED", "ETIMEDOUT", "ERR_NETWORK", "ECONNRESET", "NETWORK_ERROR", "TIMEOUT"];

function codeOf(error: unknown): string | null {
  if (error === null || typeof error !== "object") return null;
  const own = (error as { code?: unknown }).code;
  if (typeof own === "string" && own !== "") return own;
  const payload = (error as { payload?: unknown }).payload;
  const nested = payload !== null && typeof payload === "object" ? (payload as { code?: unknown }).code : undefined;
  return typeof nested === "string" && nested !== "" ? nested : null;
}

// 0 is how the cloud client says no answer came.
function statusOf(error: unknown): number | null {
  const status = error !== null && typeof error === "object" ? (error as { status?: unknown }).status : undefined;
  return typeof status === "number" && status > 0 ? status : null;
}

export function aiErrorText(error: unknown, phase: AiErrorPhase): AiErrorText {
  const code = codeOf(error);
  const status = statusOf(error);
  if (code === "AI_PROVIDER_RATE_LIMIT") {
    return { title: "AI service is busy", description: "The AI service is rate-limited right now. Wait a moment, then retry. Your question is kept." };
  }
  if (code === "AI_PROVIDER_CONFIGURATION") {
    return { title: "AI service is unavailable", description: "The AI service is not configured correctly. Contact support. Your question and context are kept." };
  }
  if (code?.startsWith("AI_PROVIDER_") || (status !== null && status >= 500)) {
    return {
      title: "AI service is unavailable",
      description: "The AI service could not complete the request. Retry shortly; contact support if it continues. Your question and context are kept.",
    };
  }
  if (status === 401) return { title: "Sign-in expired", description: "Sign in again, then retry. Your question and context are kept." };
  if (code === "AI_QUESTION_NOT_UNDERSTOOD") {
    return {
      title: "AI did not understand the question",
      description: "Rephrase the question with the collection’s field names, then generate again. Your question and context are kept.",
    };
  }
  if (code === "AI_INVALID_RESPONSE" || status === 422) {
    return { title: "AI returned an unusable query", description: "Retry generation. The response could not be applied safely. Your question and context are kept." };
  }
  if (code === "AI_INVALID_REQUEST" || status === 400) {
    return { title: "AI request could not be accepted", description: "Reload the collection context and retry. Your question is kept." };
  }
  if (phase === "context") {
    return { title: "Could not load collection context", description: "Check that the connection is available, then retry. Your question and settings are kept." };
  }
  if ((code !== null && NETWORK_CODES.includes(code)) || status === null) {
    return { title: "Could not reach the AI service", description: "Check your network connection and retry. Your question and context are kept." };
  }
  return { title: "Could not generate a query", description: "Retry generation. Contact support if the problem continues. Your question and context are kept." };
}
