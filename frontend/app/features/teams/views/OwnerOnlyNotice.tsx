import { SHARE_TEXTS as T } from "./teamTexts.ts";

export function OwnerOnlyNotice() {
  return (
    <div role="status" className="tw-team-notice tw-team-notice--orange">
      <p>{T.ownerNotice}</p>
      <p>{T.ownerNoticeHint}</p>
    </div>
  );
}
