// The parser's worker: reads scripts off the page's thread, so a script that
// runs long holds this thread only, and the page can end it.
import { answerParse, type ParseRequest, type WorkerMessage } from "./scriptParse.ts";

const port = self as unknown as {
  postMessage(message: WorkerMessage): void;
  onmessage: ((event: MessageEvent<ParseRequest>) => void) | null;
};

port.onmessage = (event) => port.postMessage(answerParse(event.data));
port.postMessage({ ready: true });
