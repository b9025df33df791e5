/** The message of an error, else a non-empty text, else the caller's fallback. */
export function settingsErrorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string" && (error as { message: string }).message)
    return (error as { message: string }).message;
  if (typeof error === "string" && error.trim() !== "") return error;
  return fallback;
}

export const SAVED_FLASH_MS = 2500;
