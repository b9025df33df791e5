// The worker that holds one page socket (the live shell's), so its messages are read off the page's thread.
import { serveSocket, type WorkerScope } from "./streamSocket.ts";

serveSocket(self as unknown as WorkerScope);
