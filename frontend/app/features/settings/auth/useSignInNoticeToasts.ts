import { useEffect } from "react";
import { signInNotices } from "../../../state/auth/notices.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";

/** The workspace shows the sign-in notices when it opens and whenever one is added. */
export function useSignInNoticeToasts(): void {
  useEffect(() => {
    const show = () => void signInNotices.drain((notice) => toast(notice));
    show();
    return signInNotices.subscribe(show);
  }, []);
}
