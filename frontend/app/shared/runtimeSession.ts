// One id per page load, so tasks started by an earlier page session can be told apart.
function makeRuntimeSessionId(): string {
  const random = Array.from(crypto.getRandomValues(new Uint8Array(8)), (byte) => (byte % 36).toString(36)).join("");
  return `${Date.now().toString(36)}-${random}`;
}

const runtimeSessionId = makeRuntimeSessionId();

export function getRuntimeSessionId(): string {
  return runtimeSessionId;
}
