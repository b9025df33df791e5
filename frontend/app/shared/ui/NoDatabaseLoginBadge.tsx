import { Badge } from "./Badge.tsx";
import { Tooltip } from "./Tooltip.tsx";

export const NO_DATABASE_LOGIN = "No database login";
export const CUSTOM_ROLE_NO_LOGIN_TOOLTIP =
  "The role has no database login, so this person cannot connect. Add a login to the role in Roles.";
export const SHARE_NO_LOGIN_TOOLTIP = "This share has no database login, so this person cannot connect. Edit the share to create one.";

export function NoDatabaseLoginBadge({ roleType }: { roleType?: string | undefined }) {
  return (
    <Tooltip content={roleType === "custom" ? CUSTOM_ROLE_NO_LOGIN_TOOLTIP : SHARE_NO_LOGIN_TOOLTIP}>
      <Badge variant="warning" tabIndex={0}>
        {NO_DATABASE_LOGIN}
      </Badge>
    </Tooltip>
  );
}
