// The page side of the command bridge. The shell injects it at document start
// into the top frame of its own HTML pages only (app://localhost), before any
// page script. Frames never get it. The secret below is replaced per page
// load; it stays inside this closure, so only this document can make calls.
//
// The two names are global bindings of this script, not properties of the
// window: a frame reaches another window's properties (window.parent.X,
// window.top.X) but never its script bindings, which only this document's own
// scripts can name.
const [__TARNWICK__, __TARNWICK_DELIVER__] = (() => {
  "use strict";
  if (window !== window.top || location.origin !== "app://localhost") {
    return [undefined, undefined];
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tarnwick;
  if (!channel || typeof channel.postMessage !== "function") {
    return [undefined, undefined];
  }
  const secret = "@BRIDGE_SECRET@";
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  // One call, one answer: resolves with one JSON value or rejects with one text.
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      if (typeof cmd !== "string") {
        reject("The command name must be a text.");
        return;
      }
      let bytes = false;
      let json = "{}";
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        bytes = true;
      } else if (args !== undefined && args !== null) {
        try {
          json = stringify(args);
        } catch (error) {
          reject("The arguments of " + cmd + " cannot be sent: " + errorText(error));
          return;
        }
      }
      // The shell's answer is the text of the reply's rejection (the shell's bridge says why); a
      // rejection whose text is not an answer is the engine's own failure, passed on as it is.
      const settle = (text) => {
        let answer = null;
        try {
          answer = parse(text);
        } catch (error) {
          answer = null;
        }
        if (answer === null || typeof answer !== "object" || typeof answer.ok !== "boolean") {
          reject(typeof text === "string" ? text : "The command " + cmd + " was not answered.");
        } else if (answer.ok) {
          resolve(answer.value === undefined ? null : answer.value);
        } else {
          reject(answer.error);
        }
      };
      post({ secret, cmd, args: json, bytes }).then(settle, (error) => settle(errorText(error)));
    });
  }

  const listeners = new Map(); // event name -> Map(id -> handler)
  let nextListenerId = 1;

  function forget(event, id) {
    const byId = listeners.get(event);
    if (!byId) return false;
    const removed = byId.delete(id);
    if (byId.size === 0) listeners.delete(event);
    return removed;
  }

  // Resolves with the function that ends the subscription.
  function listen(event, handler) {
    if (typeof handler !== "function") {
      return Promise.reject("The event handler must be a function.");
    }
    const id = nextListenerId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return invoke("plugin:event|listen", { event, handler: id }).then(
      () => () => unlisten(event, id),
      (error) => {
        forget(event, id);
        throw error;
      },
    );
  }

  function unlisten(event, id) {
    if (!forget(event, id)) return Promise.resolve(null);
    return invoke("plugin:event|unlisten", { event, eventId: id });
  }

  // Called by the native side with a batch of [name, payload] pairs, in emission order.
  function deliver(batch) {
    for (const [event, payload] of batch) {
      const byId = listeners.get(event);
      if (!byId) continue;
      for (const [id, handler] of Array.from(byId)) {
        try {
          handler({ event, id, payload });
        } catch (error) {
          console.error("Event listener for " + event + " failed:", error);
        }
      }
    }
  }

  return [Object.freeze({ invoke, listen, unlisten }), deliver];
})();
