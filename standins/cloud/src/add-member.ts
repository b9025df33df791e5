// node dist/cli.js add-member --data-dir DIR MEMBER_EMAIL OWNER_EMAIL
// Makes an account an active member of the organisation another account owns, in the SQLite file of
// a stand-in's data directory: how the demo, which runs without the test controls, seeds a team.
// It may run while the stand-in serves that directory (SQLite locks the file for the write).
import { existsSync } from "node:fs";
import path from "node:path";
import { Clock } from "./clock.js";
import { DATABASE_FILE } from "./server.js";
import { CloudStore } from "./store.js";

export type AddMemberOutcome = { ok: true; message: string } | { ok: false; message: string };

export const ADD_MEMBER_USAGE = "usage: cli.js add-member --data-dir DIR MEMBER_EMAIL OWNER_EMAIL";

export function addMember(argv: string[]): AddMemberOutcome {
  let dataDir: string | undefined;
  const emails: string[] = [];
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === "--data-dir") dataDir = argv[++i];
    else if (arg.startsWith("--data-dir=")) dataDir = arg.slice("--data-dir=".length);
    else if (arg.startsWith("--")) return { ok: false, message: `unknown argument: ${arg}\n${ADD_MEMBER_USAGE}` };
    else emails.push(arg);
  }
  if (!dataDir || emails.length !== 2) return { ok: false, message: ADD_MEMBER_USAGE };
  const file = path.join(dataDir, DATABASE_FILE);
  if (!existsSync(file)) return { ok: false, message: `no ${DATABASE_FILE} in ${dataDir}` };
  const [memberEmail, ownerEmail] = emails;
  const store = new CloudStore(file, new Clock());
  try {
    const member = store.findUserByEmail(memberEmail);
    const owner = store.findUserByEmail(ownerEmail);
    if (!member) return { ok: false, message: `no account ${memberEmail}` };
    if (!owner) return { ok: false, message: `no account ${ownerEmail}` };
    if (member.id === owner.id) return { ok: false, message: "an owner is a member of their own organisation already" };
    if (!store.addMembership(member.id, owner.id)) return { ok: false, message: `${ownerEmail} owns no organisation` };
    return { ok: true, message: `${memberEmail} is now a member of the organisation ${ownerEmail} owns` };
  } finally {
    store.close();
  }
}
