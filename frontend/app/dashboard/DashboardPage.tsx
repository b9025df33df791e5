import { WithAuth } from "../components/boot/WithAuth.tsx";
import { useSignInNoticeToasts } from "../components/auth/useSignInNoticeToasts.ts";

function Dashboard() {
  useSignInNoticeToasts();
  // The workspace layout mounts here.
  return (
    <main className="dashboard" data-testid="dashboard-page">
      <h1>Tarnwick</h1>
    </main>
  );
}

export default WithAuth(Dashboard);
