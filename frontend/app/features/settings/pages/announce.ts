// Spoken announcements through the Settings screen's two hidden live regions.
import { create } from "zustand";

export type Politeness = "polite" | "assertive";

interface Announcement {
  text: string;
  // Each call gets a new number so the same text is spoken again.
  serial: number;
}

export const useAnnouncements = create<Record<Politeness, Announcement>>()(() => ({
  polite: { text: "", serial: 0 },
  assertive: { text: "", serial: 0 },
}));

export function announce(text: string, politeness: Politeness = "polite"): void {
  useAnnouncements.setState((state) => ({ [politeness]: { text, serial: state[politeness].serial + 1 } }));
}

/** Copies the text and announces the outcome; true when it was copied. */
export async function copyAndAnnounce(text: string, copied: string, failed: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    announce(copied);
    return true;
  } catch {
    announce(failed, "assertive");
    return false;
  }
}
