// The busy/error bookkeeping of a store whose actions each call the backend once.
export interface BusyFields {
  isLoading: boolean;
  error: string | null;
}

export function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** Runs work with `isLoading` set, stores a failure's text in `error` and passes the failure on. */
export function busyRunner(set: (change: Partial<BusyFields>) => void) {
  return async function busy<T>(work: () => Promise<T>): Promise<T> {
    set({ isLoading: true, error: null });
    try {
      const result = await work();
      set({ isLoading: false });
      return result;
    } catch (error) {
      set({ isLoading: false, error: failureText(error, "Request failed") });
      throw error;
    }
  };
}
