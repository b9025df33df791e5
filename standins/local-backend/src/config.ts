// Start-up options: what the native supervisor passes, plus the switches tests use.
import { MIN_SECRET_LENGTH, SECRET_VARIABLE } from "./launch-secret.js";

export const APP_ORIGIN = "app://localhost";
/** The desktop's report app, framed by the main page on an origin of its own. */
export const REPORT_APP_ORIGIN = "app://reports";

export interface Options {
  configDir: string;
  /** The launch secret every request must carry. */
  secret: string;
  testControls: boolean;
  extraOrigins: string[];
  /** The cloud service that keeps cloud connections and shares; null leaves them out. */
  cloudOrigin: string | null;
}

export type ParsedOptions = { ok: true; options: Options } | { ok: false; message: string };

const TRUE_WORDS = new Set(["1", "true", "yes"]);

export function parseOptions(argv: string[], env: NodeJS.ProcessEnv): ParsedOptions {
  let configDir: string | undefined;
  let cloudOrigin: string | null = env.LOCAL_BACKEND_CLOUD_ORIGIN?.trim() || null;
  let testControls = TRUE_WORDS.has((env.LOCAL_BACKEND_TEST_CONTROLS ?? "").toLowerCase());
  const extraOrigins = (env.LOCAL_BACKEND_ALLOW_ORIGINS ?? "")
    .split(",")
    .map((origin) => origin.trim())
    .filter((origin) => origin !== "");
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const [flag, inline] = arg.includes("=") ? [arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)] : [arg, undefined];
    const value = (): string | undefined => inline ?? argv[++i];
    switch (flag) {
      case "--config-path": {
        configDir = value();
        if (!configDir) return { ok: false, message: "--config-path needs a directory" };
        break;
      }
      case "--cloud-origin": {
        const origin = value();
        if (!origin) return { ok: false, message: "--cloud-origin needs an origin" };
        cloudOrigin = origin;
        break;
      }
      case "--test-controls":
        testControls = true;
        break;
      case "--allow-origin": {
        const origin = value();
        if (!origin) return { ok: false, message: "--allow-origin needs an origin" };
        if (origin === "*") return { ok: false, message: "--allow-origin takes one origin, not *" };
        extraOrigins.push(origin);
        break;
      }
      default:
        return { ok: false, message: `unknown argument: ${arg}` };
    }
  }
  configDir ??= env.APP_CONFIG_DIR || undefined;
  if (!configDir) return { ok: false, message: "no configuration directory: pass --config-path or set APP_CONFIG_DIR" };
  const secret = env[SECRET_VARIABLE] ?? "";
  if (secret.length < MIN_SECRET_LENGTH) {
    return { ok: false, message: `no launch secret: ${SECRET_VARIABLE} must hold at least ${MIN_SECRET_LENGTH} characters` };
  }
  if (extraOrigins.includes("*")) return { ok: false, message: "an allowed origin cannot be *" };
  if (cloudOrigin !== null && !/^(https:\/\/[A-Za-z0-9.-]+(:\d+)?|http:\/\/127\.0\.0\.1:\d+)\/?$/.test(cloudOrigin)) {
    return { ok: false, message: "the cloud origin must be https://host[:port] or http://127.0.0.1:port" };
  }
  cloudOrigin = cloudOrigin?.replace(/\/+$/, "") ?? null;
  return { ok: true, options: { configDir, secret, testControls, extraOrigins, cloudOrigin } };
}
