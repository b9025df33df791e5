import { useCallback, useEffect, useRef, useState } from "react";
import { settingsErrorText } from "./errorText.ts";

/** Loads a section's data; only the newest run's answer is kept, and nothing after unmount. */
export function useSettingsLoader<T>(load: () => Promise<T>, fallback: string, runAtOnce = true) {
  const [data, setDataState] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(runAtOnce);
  const run = useRef(0);
  const loadRef = useRef(load);
  useEffect(() => {
    loadRef.current = load;
  });

  const reload = useCallback(async () => {
    const number = ++run.current;
    setLoading(true);
    setError(null);
    try {
      const result = await loadRef.current();
      if (number === run.current) setDataState(result);
    } catch (failure) {
      if (number === run.current) setError(settingsErrorText(failure, fallback));
    } finally {
      if (number === run.current) setLoading(false);
    }
  }, [fallback]);

  useEffect(() => {
    // The first load starts with the mount; its state changes are the point.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (runAtOnce) void reload();
    return () => {
      run.current += 1;
    };
  }, [reload, runAtOnce]);

  const setData = useCallback((value: T | null) => {
    run.current += 1;
    setLoading(false);
    setDataState(value);
  }, []);

  return { data, error, loading, reload, setData };
}
