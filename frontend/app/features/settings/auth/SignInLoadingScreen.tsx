import { useEffect, useState } from "react";
import { Spinner } from "../../../shared/ui/Spinner.tsx";

export const LOADING_STEPS = [
  { text: "Connecting to Tarnwick...", colour: "blue" },
  { text: "Authenticating credentials...", colour: "green" },
  { text: "Loading data tables...", colour: "purple" },
  { text: "Optimizing queries...", colour: "orange" },
] as const;
export const LOADING_STEP_MS = 2000;

/** The screen shown while a sign-in or the workspace gate is working. */
export function SignInLoadingScreen() {
  const [index, setIndex] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setIndex((i) => (i + 1) % LOADING_STEPS.length), LOADING_STEP_MS);
    return () => clearInterval(timer);
  }, []);
  const step = LOADING_STEPS[index] ?? LOADING_STEPS[0];
  return (
    <div className="gate-center sign-in-loading" data-testid="sign-in-loading">
      <Spinner size="lg" label={step.text} />
      <p className={`sign-in-loading__text sign-in-loading__text--${step.colour}`}>{step.text}</p>
    </div>
  );
}
