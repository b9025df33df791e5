import { openUrl } from "../../../shared/native/index.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Popover, PopoverContent, PopoverTrigger } from "../../../shared/ui/Popover.tsx";

export const SHELL_DOCUMENTATION_URL = "https://www.mongodb.com/docs/mongodb-shell/";

export const SHELL_HELP_TEXTS = {
  trigger: "Shell help",
  heading: "Working in the live shell",
  intro: "Commands share variables until you open a new session.",
  keys: [
    ["Enter", "Send command"],
    ["Shift+Enter", "Add a line"],
    ["Up / Down", "Command history"],
    ["cls / clear", "Clear displayed output"],
  ],
  note: "Clearing output keeps session variables. Turning Real-time Shell off and on starts a fresh session.",
  documentation: "MongoDB shell documentation",
} as const;

export function ShellHelpPopover() {
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="sm" aria-label={SHELL_HELP_TEXTS.trigger} title={SHELL_HELP_TEXTS.trigger}>
          ?
        </Button>
      </PopoverTrigger>
      <PopoverContent className="tw-live-shell__help" aria-label={SHELL_HELP_TEXTS.trigger} style={{ maxWidth: 340 }}>
        <h4>{SHELL_HELP_TEXTS.heading}</h4>
        <p>{SHELL_HELP_TEXTS.intro}</p>
        <dl style={{ display: "grid", gridTemplateColumns: "auto 1fr", gap: "4px 12px" }}>
          {SHELL_HELP_TEXTS.keys.map(([key, meaning]) => (
            <div key={key} style={{ display: "contents" }}>
              <dt>
                <kbd>{key}</kbd>
              </dt>
              <dd style={{ margin: 0 }}>{meaning}</dd>
            </div>
          ))}
        </dl>
        <p className="tw-muted">{SHELL_HELP_TEXTS.note}</p>
        <a
          href={SHELL_DOCUMENTATION_URL}
          target="_blank"
          rel="noreferrer"
          onClick={(event) => {
            // The window would navigate away from the application; the desktop's browser opens it instead.
            event.preventDefault();
            void openUrl(SHELL_DOCUMENTATION_URL).catch(() => undefined);
          }}
        >
          {SHELL_HELP_TEXTS.documentation}
        </a>
      </PopoverContent>
    </Popover>
  );
}
