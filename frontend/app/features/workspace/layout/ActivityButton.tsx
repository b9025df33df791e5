import { ActivityPanel, PANEL_TEXTS } from "../../activity/panel/ActivityPanel.tsx";
import { Popover, PopoverContent, PopoverTrigger } from "../../../shared/ui/Popover.tsx";
import { ActivityIcon } from "../../../shared/ui/icons.tsx";

/** The activity centre behind a button, where the explorer column is not shown. */
export function ActivityButton() {
  return (
    <Popover>
      <PopoverTrigger asChild>
        <button type="button" className="tw-rail__tool">
          <ActivityIcon size={20} />
          <span>{PANEL_TEXTS.heading}</span>
        </button>
      </PopoverTrigger>
      <PopoverContent side="right" className="tw-activity-popover">
        <ActivityPanel standalone />
      </PopoverContent>
    </Popover>
  );
}
