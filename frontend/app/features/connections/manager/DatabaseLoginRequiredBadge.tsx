import { Badge } from "../../../shared/ui/Badge.tsx";
import { Tooltip } from "../../../shared/ui/Tooltip.tsx";

export const DATABASE_LOGIN_REQUIRED = "Database login required";
export const DATABASE_LOGIN_REQUIRED_TOOLTIP = "This shared connection needs a database login from its owner.";

export function DatabaseLoginRequiredBadge() {
  return (
    <Tooltip content={DATABASE_LOGIN_REQUIRED_TOOLTIP}>
      <Badge variant="warning" tabIndex={0}>
        {DATABASE_LOGIN_REQUIRED}
      </Badge>
    </Tooltip>
  );
}
