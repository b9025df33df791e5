// The most lines a shell tab's transcript keeps; the message stream drops what would never show.
export const MAX_TAB_LINES = 1000;
