import { createContext, useContext, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";

// The end of an output's bar, where what the output shows under itself (a count, a time) stands
// instead, so those take no line of the output's height.
const OutputBarEndContext = createContext<HTMLElement | null>(null);

/** Hands the bar's end to the output inside. */
export const OutputBarEndProvider = OutputBarEndContext.Provider;

/** The bar's end element (null until drawn) and the ref for the span that is it. */
export function useOutputBarEnd() {
  return useState<HTMLElement | null>(null);
}

/** The span that ends a bar: it takes the room the bar's controls leave. */
export function OutputBarEndSlot({
  slotRef,
}: {
  slotRef: (element: HTMLElement | null) => void;
}) {
  return <span className="tw-output-bar__end" ref={slotRef} />;
}

/** Content shown at the end of the output's bar when there is one, else where it stands. */
export function AtOutputBarEnd({ children }: { children: ReactNode }) {
  const end = useContext(OutputBarEndContext);
  return end ? createPortal(children, end) : children;
}
