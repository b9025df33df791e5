import { useAnnouncements } from "./announce.ts";

export function SettingsLiveRegions() {
  const { polite, assertive } = useAnnouncements();
  return (
    <>
      <div className="tw-sr-only" role="status" aria-live="polite" key={`p${polite.serial}`}>
        {polite.text}
      </div>
      <div className="tw-sr-only" role="alert" aria-live="assertive" key={`a${assertive.serial}`}>
        {assertive.text}
      </div>
    </>
  );
}
