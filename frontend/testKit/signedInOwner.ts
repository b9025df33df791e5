// Signs a fresh owner in against the cloud stand-in and selects their own organisation.
import { authService } from "../app/shared/cloud/authService.ts";
import { applySession } from "../app/shared/cloud/client.ts";
import { useAuthStore } from "../app/state/authStore.ts";
import type { CloudStandin } from "./cloudStandin.ts";

export async function signInOwner(cloud: CloudStandin, email = "owner@example.test"): Promise<void> {
  await cloud.seedUser(email, "correct horse");
  const session = (await authService.login(email, "correct horse")).data as { user: { id: string; organizations: { owned: { orgId: string }[] } } };
  await applySession(session);
  const org = { _id: "o", orgId: session.user.organizations.owned[0]!.orgId, name: "Own", type: "individual" as const, role: "owner" as const };
  useAuthStore.setState({ user: { id: session.user.id } as never, organizations: { owned: org, member: [], selectedOrg: org } });
  sessionStorage.setItem("org", JSON.stringify(org));
}
