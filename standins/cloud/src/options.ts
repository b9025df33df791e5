// Start options, shared by the command line and startCloudServer.
export const APP_ORIGIN = "app://localhost";
/** The desktop's report app, framed by the main page on an origin of its own. */
export const REPORT_APP_ORIGIN = "app://reports";
export const DEFAULT_ACCESS_TOKEN_SECONDS = 900;

export interface CloudOptions {
  /** 0 picks a free port. */
  port?: number;
  /** Where the SQLite file lives; without one a temporary directory is used and removed at close. */
  dataDir?: string;
  /** Files served as the web origin (the front-end's export). */
  webRoot?: string;
  /** Turns on the /__test/ controls. */
  testControls?: boolean;
  accessTokenSeconds?: number;
  /** Page origins besides app://localhost and the stand-in's own that get CORS answers. */
  allowOrigins?: string[];
}

export type ParsedOptions = { ok: true; options: CloudOptions } | { ok: false; message: string };

function wholeNumber(text: string | undefined, min: number, max: number): number | undefined {
  if (text === undefined || !/^\d+$/.test(text)) return undefined;
  const value = Number(text);
  return value >= min && value <= max ? value : undefined;
}

export function parseArguments(argv: string[]): ParsedOptions {
  const options: CloudOptions = { port: 0, allowOrigins: [] };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const eq = arg.indexOf("=");
    const flag = arg.startsWith("--") && eq > 0 ? arg.slice(0, eq) : arg;
    const inline = arg.startsWith("--") && eq > 0 ? arg.slice(eq + 1) : undefined;
    const value = (): string | undefined => inline ?? argv[++i];
    switch (flag) {
      case "--port": {
        const port = wholeNumber(value(), 0, 65535);
        if (port === undefined) return { ok: false, message: "--port needs a number from 0 to 65535" };
        options.port = port;
        break;
      }
      case "--data-dir": {
        const dir = value();
        if (!dir) return { ok: false, message: "--data-dir needs a directory" };
        options.dataDir = dir;
        break;
      }
      case "--web-root": {
        const dir = value();
        if (!dir) return { ok: false, message: "--web-root needs a directory" };
        options.webRoot = dir;
        break;
      }
      case "--test-controls":
        options.testControls = true;
        break;
      case "--access-token-seconds": {
        const seconds = wholeNumber(value(), 1, 86400 * 30);
        if (seconds === undefined) return { ok: false, message: "--access-token-seconds needs a whole number of seconds, at least 1" };
        options.accessTokenSeconds = seconds;
        break;
      }
      case "--allow-origin": {
        const origin = value();
        if (!origin || origin === "*" || origin === "null") return { ok: false, message: "--allow-origin needs one origin (not * or null)" };
        options.allowOrigins!.push(origin);
        break;
      }
      default:
        return { ok: false, message: `unknown argument: ${arg}` };
    }
  }
  return { ok: true, options };
}
