// Stores that hold the user's data outside the auth side (connections, work
// tabs) register how they are emptied at sign-out; the sign-out clean-up runs
// every registered step. A step's failure never stops the others.
export type SignOutStep = () => void | Promise<void>;

const steps = new Map<string, SignOutStep>();

/** Registers (or replaces) the named clean-up step; returns its removal. */
export function registerSignOutStep(name: string, step: SignOutStep): () => void {
  steps.set(name, step);
  return () => {
    if (steps.get(name) === step) steps.delete(name);
  };
}

export async function runSignOutSteps(): Promise<void> {
  await Promise.allSettled([...steps.values()].map(async (step) => step()));
}
