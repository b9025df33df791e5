import { useEffect } from "react";
import { WithAuth } from "../components/boot/WithAuth.tsx";
import { MainLayout } from "../components/workspace/MainLayout.tsx";
import { installShellDisconnectAtUnload } from "../stores/tabsStore.ts";

function Dashboard() {
  useEffect(() => installShellDisconnectAtUnload(), []);
  return (
    <main className="dashboard" data-testid="dashboard-page">
      <MainLayout />
    </main>
  );
}

export default WithAuth(Dashboard);
