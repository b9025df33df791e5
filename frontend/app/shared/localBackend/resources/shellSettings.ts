// This computer's mongosh and shell session settings.
import type { PersistentModeReply, ShellSettingsReply } from "../replies.ts";
import type { TransportClass } from "../transport.ts";

export function withShellSettings<Base extends TransportClass>(base: Base) {
  return class extends base {
    getShellSettings(fallback: string): Promise<ShellSettingsReply> {
      return this.get("/settings/", fallback);
    }

    putMongoshPath(path: string | null, fallback: string): Promise<ShellSettingsReply> {
      return this.json("PUT", "/settings/mongosh-path", { path }, fallback);
    }

    postPersistentShellMode(enabled: boolean, fallback: string): Promise<PersistentModeReply> {
      return this.json("POST", "/admin/shell/settings/persistent-mode", { enabled }, fallback);
    }
  };
}
