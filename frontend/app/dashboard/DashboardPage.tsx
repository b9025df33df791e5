import { WithAuth } from "../components/boot/WithAuth.tsx";

function Dashboard() {
  // The workspace layout mounts here.
  return (
    <main className="dashboard" data-testid="dashboard-page">
      <h1>Tarnwick</h1>
    </main>
  );
}

export default WithAuth(Dashboard);
