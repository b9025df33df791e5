// The desktop page as the cloud client finds it: the bridge with an
// in-memory keyring, clean storage and fresh module state, and page loads
// recorded instead of made.
import { vi } from "vitest";
import * as router from "../app/shared/routing/router.ts";
import { resetCloudClientForTests } from "../app/shared/cloud/client.ts";
import { resetTokenStoresForTests } from "../app/shared/cloud/tokenStores.ts";
import { resetSessionKeepingForTests } from "../app/state/auth/sessionKeeper.ts";
import { forgetPendingNoticeForTests } from "../app/state/auth/notices.ts";
import { toastStore } from "../app/shared/toast/toastCenter.ts";
import { installFakeBridge, type CommandHandler, type FakeBridge } from "./fakeBridge.ts";

export interface CloudPage {
  bridge: FakeBridge;
  keyring: Map<string, string>;
  pageLoads: string[];
  uninstall: () => void;
}

export function installCloudPage(handlers: Record<string, CommandHandler> = {}): CloudPage {
  sessionStorage.clear();
  localStorage.clear();
  resetCloudClientForTests();
  resetTokenStoresForTests();
  resetSessionKeepingForTests();
  forgetPendingNoticeForTests();
  toastStore.setState({ toasts: [] });
  const keyring = new Map<string, string>();
  const bridge = installFakeBridge({
    "plugin:app|version": () => "1.2.20",
    check_backend_binary: () => ({ installed: true, path: "/opt/tarnwick/binaries/py_backend" }),
    show_main_window: () => null,
    secret_get: (args) => keyring.get((args as { key: string }).key) ?? null,
    secret_set: (args) => {
      const { key, value } = args as { key: string; value: string };
      keyring.set(key, value);
      return null;
    },
    secret_delete: (args) => {
      keyring.delete((args as { key: string }).key);
      return null;
    },
    ...handlers,
  });
  const pageLoads: string[] = [];
  const spy = vi.spyOn(router, "loadPage").mockImplementation((path) => void pageLoads.push(path));
  return {
    bridge,
    keyring,
    pageLoads,
    uninstall: () => {
      spy.mockRestore();
      bridge.uninstall();
      resetSessionKeepingForTests();
    },
  };
}
