// Signs a seeded account in to the cloud stand-in as the desktop does and
// answers its access token with the organisation it owns.
import type { CloudStandin } from "../../../testKit/cloudStandin.ts";

const DESKTOP = { "X-Client-Type": "desktop", "X-Client-Platform": "linux", "Content-Type": "application/json" };

export async function reportOwnerSession(cloud: CloudStandin, email: string, password: string): Promise<{ token: string; orgId: string }> {
  const login = await fetch(`${cloud.url}/api/v1/auth/login`, { method: "POST", headers: DESKTOP, body: JSON.stringify({ email, password }) });
  const fresh = ((await login.json()) as { data: { token: string } }).data.token;
  const me = await fetch(`${cloud.url}/api/v1/users/me`, { headers: { ...DESKTOP, Authorization: `Bearer ${fresh}` } });
  const profile = (await me.json()) as { data: { organizations: { owned: { orgId: string }[] } } };
  return { token: fresh, orgId: profile.data.organizations.owned[0]!.orgId };
}
