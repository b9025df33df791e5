import { useEffect, useState } from "react";
import { desktopUpdateStatus, onNativeEvent, type UpdateInfo } from "../../../shared/native/index.ts";

/** The offered update as the native side tells it: read at mount, then followed. */
export function useUpdateOffer(desktop: boolean, keepWhile: () => boolean = () => false) {
  const [offer, setOffer] = useState<UpdateInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);
  useEffect(() => {
    if (!desktop) return;
    let live = true;
    const stops: (() => void)[] = [];
    desktopUpdateStatus().then(
      (current) => live && setOffer(current),
      () => undefined,
    );
    const follow = (promise: Promise<() => void>) =>
      promise.then(
        (stop) => (live ? stops.push(stop) : stop()),
        () => undefined,
      );
    void follow(
      onNativeEvent("desktop-update-available", (next) => {
        setOffer(next);
        setDismissed(false);
      }),
    );
    void follow(onNativeEvent("desktop-update-cleared", () => !keepWhile() && setOffer(null)));
    return () => {
      live = false;
      for (const stop of stops) stop();
    };
    // keepWhile is read when the event comes
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [desktop]);
  return { offer, setOffer, dismissed, dismiss: () => setDismissed(true) };
}
