// Server side of SCRAM-SHA-256 (RFC 5802, RFC 7677); only salt, iteration count and the two keys are kept.
import { createHash, createHmac, pbkdf2Sync, randomBytes, timingSafeEqual } from "node:crypto";
import saslprep from "saslprep";
import { fail } from "../errors.js";

export const MECHANISM = "SCRAM-SHA-256";
export const DEFAULT_ITERATIONS = 15000;

export interface ScramCredentials {
  iterationCount: number;
  salt: string;
  storedKey: string;
  serverKey: string;
}

const hmac = (key: Buffer, text: string) => createHmac("sha256", key).update(text).digest();
const sha256 = (data: Buffer) => createHash("sha256").update(data).digest();

export function makeCredentials(password: string, iterationCount = DEFAULT_ITERATIONS): ScramCredentials {
  const salt = randomBytes(28);
  const salted = pbkdf2Sync(saslprep(password), salt, iterationCount, 32, "sha256");
  return {
    iterationCount,
    salt: salt.toString("base64"),
    storedKey: sha256(hmac(salted, "Client Key")).toString("base64"),
    serverKey: hmac(salted, "Server Key").toString("base64"),
  };
}

function attributes(message: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const part of message.split(",")) {
    const eq = part.indexOf("=");
    if (eq > 0) out.set(part.slice(0, eq), part.slice(eq + 1));
  }
  return out;
}

const authFailed = (): never => fail("AuthenticationFailed", "Authentication failed.");

export class ScramConversation {
  readonly user: string;
  private readonly credentials: ScramCredentials | undefined;
  private readonly clientFirstBare: string;
  private readonly serverFirst: string;
  private readonly nonce: string;
  done = false;

  // Unknown users go through the same exchange with made-up keys, failing only at the proof.
  constructor(clientFirst: string, lookup: (user: string) => ScramCredentials | undefined) {
    const comma = clientFirst.indexOf(",", clientFirst.indexOf(",") + 1);
    if (!/^[ny]/.test(clientFirst) || comma < 0) authFailed();
    this.clientFirstBare = clientFirst.slice(comma + 1);
    const attrs = attributes(this.clientFirstBare);
    const user = (attrs.get("n") ?? "").replace(/=2C/g, ",").replace(/=3D/g, "=");
    const clientNonce = attrs.get("r");
    if (!user || !clientNonce) authFailed();
    this.user = user;
    this.credentials = lookup(user);
    const fake = this.credentials ?? { iterationCount: DEFAULT_ITERATIONS, salt: randomBytes(28).toString("base64"), storedKey: "", serverKey: "" };
    this.nonce = clientNonce + randomBytes(24).toString("base64");
    this.serverFirst = `r=${this.nonce},s=${fake.salt},i=${fake.iterationCount}`;
  }

  get firstReply(): string {
    return this.serverFirst;
  }

  // Checks the client's proof and returns the server signature.
  finish(clientFinal: string): string {
    const attrs = attributes(clientFinal);
    const proof = attrs.get("p");
    if (attrs.get("r") !== this.nonce || !proof || !this.credentials) authFailed();
    const withoutProof = clientFinal.slice(0, clientFinal.lastIndexOf(",p="));
    const authMessage = `${this.clientFirstBare},${this.serverFirst},${withoutProof}`;
    const storedKey = Buffer.from(this.credentials!.storedKey, "base64");
    const signature = hmac(storedKey, authMessage);
    const proofBytes = Buffer.from(proof!, "base64");
    if (proofBytes.length !== signature.length) authFailed();
    const clientKey = Buffer.alloc(signature.length);
    for (let i = 0; i < signature.length; i++) clientKey[i] = proofBytes[i] ^ signature[i];
    if (!timingSafeEqual(sha256(clientKey), storedKey)) authFailed();
    this.done = true;
    return `v=${hmac(Buffer.from(this.credentials!.serverKey, "base64"), authMessage).toString("base64")}`;
  }
}
