import { useEffect, useRef, useState } from "react";
import { Progress } from "../shared/ui/Progress.tsx";
import { TarnwickMark } from "../shared/ui/TarnwickMark.tsx";

export const SPLASH_TEXTS = {
  product: "Tarnwick",
  tagline: "Advanced MongoDB Management Studio",
  starting: "Getting Tarnwick ready...",
  held: "Still getting your workspace ready...",
  initializing: "Initializing application...",
  ready: "Ready!",
} as const;

const SLOW_TICK_MS = 150;
const SLOW_STEP = 0.5;
const HOLD_AT = 95;
const FAST_FROM = 75;
const FAST_TICK_MS = 50;
const FAST_STEP = 5;
const COMPLETE_AFTER_MS = 500;

/** The splash while the backend starts; reports completion once its bar is full. */
export function StartupProgress({ backendReady, onComplete }: { backendReady: boolean; onComplete: () => void }) {
  const [progress, setProgress] = useState(0);
  const [text, setText] = useState<string>(SPLASH_TEXTS.starting);
  const progressRef = useRef(0);
  const completeRef = useRef(onComplete);
  useEffect(() => {
    completeRef.current = onComplete;
  });

  const show = (value: number) => {
    progressRef.current = value;
    setProgress(value);
  };

  useEffect(() => {
    const frame = requestAnimationFrame(() => performance.mark("tarnwick:splash-first-paint"));
    return () => cancelAnimationFrame(frame);
  }, []);

  useEffect(() => {
    if (backendReady) return;
    const ticker = setInterval(() => {
      const next = progressRef.current + SLOW_STEP;
      if (next >= HOLD_AT) {
        show(HOLD_AT);
        setText(SPLASH_TEXTS.held);
        clearInterval(ticker);
        return;
      }
      show(next);
    }, SLOW_TICK_MS);
    return () => clearInterval(ticker);
  }, [backendReady]);

  useEffect(() => {
    if (!backendReady) return;
    if (progressRef.current >= HOLD_AT) show(HOLD_AT + 1);
    else if (progressRef.current < FAST_FROM) show(FAST_FROM);
    let completion: ReturnType<typeof setTimeout> | undefined;
    const ticker = setInterval(() => {
      const next = Math.min(100, progressRef.current + FAST_STEP);
      show(next);
      if (next >= 100) {
        clearInterval(ticker);
        completion = setTimeout(() => completeRef.current(), COMPLETE_AFTER_MS);
      }
    }, FAST_TICK_MS);
    return () => {
      clearInterval(ticker);
      clearTimeout(completion);
    };
  }, [backendReady]);

  return (
    <main className="splash" data-testid="startup-progress">
      <section className="splash__card">
        <TarnwickMark size={64} />
        <h1 className="splash__title">{SPLASH_TEXTS.product}</h1>
        <p className="splash__tagline">{SPLASH_TEXTS.tagline}</p>
        <span className="splash__pulse" aria-hidden="true" />
        <p className="splash__text">{text}</p>
        <Progress value={progress} label={SPLASH_TEXTS.product} />
        <p className="splash__status" role="status">
          {progress >= 100 ? SPLASH_TEXTS.ready : SPLASH_TEXTS.initializing}
        </p>
      </section>
    </main>
  );
}
