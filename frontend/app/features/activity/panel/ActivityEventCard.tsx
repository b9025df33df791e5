import { removeActivityEvent, type ActivityEvent, type Severity } from "../../../state/activityCenterStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { CheckIcon, CloseIcon, InfoIcon, WarningIcon } from "../../../shared/ui/icons.tsx";
import { Tooltip } from "../../../shared/ui/Tooltip.tsx";

const SEVERITY_ICONS: Record<Severity, typeof InfoIcon> = { info: InfoIcon, success: CheckIcon, warning: WarningIcon, error: CloseIcon };

export function ActivityEventCard({ event }: { event: ActivityEvent }) {
  return (
    <article className={`tw-activity__card tw-activity__card--${event.severity}`} aria-label={event.title}>
      <div className="tw-activity__card-head">
        <SeverityIcon severity={event.severity} />
        <div className="tw-activity__card-title">
          {event.title}
          {event.count > 1 && <span className="tw-activity__count">{` ×${event.count}`}</span>}
        </div>
        <Tooltip content="Dismiss">
          <Button size="icon" variant="ghost" aria-label={`Dismiss ${event.title}`} onClick={() => removeActivityEvent(event.id)}>
            <CloseIcon />
          </Button>
        </Tooltip>
      </div>
      {event.description && <p>{event.description}</p>}
      {event.source && <p className="tw-activity__source">{event.source}</p>}
      {event.action && (
        <Button size="sm" variant="outline" onClick={event.action.onClick}>
          {event.action.label}
        </Button>
      )}
    </article>
  );
}

function SeverityIcon({ severity }: { severity: Severity }) {
  const Icon = SEVERITY_ICONS[severity];
  return <Icon className="tw-activity__icon" />;
}
