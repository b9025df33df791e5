import { EventEmitter } from "node:events";
import type { CloudStore, Mail } from "./store.js";

// Mail is never sent anywhere: it lands in the outbox table, where tests and the demo read it,
// and listeners (the command line prints one line each) hear of it.
export class Mailer extends EventEmitter<{ mail: [Mail] }> {
  constructor(private readonly store: CloudStore) {
    super();
  }

  send(to: string, subject: string, body: string, link: string): Mail {
    const mail = this.store.addMail(to, subject, body, link);
    this.emit("mail", mail);
    return mail;
  }
}
