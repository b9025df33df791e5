export const KEPT = [
  "Your Tarnwick account and organization",
  "Synced preferences such as theme and connection defaults",
  "Connections saved to your account",
  "Your MongoDB databases — nothing on any server is changed",
];
export const REMOVED = {
  desktop: [
    "Connections saved on this computer (not in your account)",
    "Local settings, including the MongoDB Shell path and session options",
    "The key that encrypts local connection secrets",
    "The bundled MongoDB Shell",
    "Your saved sign-in, so you’ll sign in again",
    "The app lock and its master password",
  ],
  web: ["Open tabs and their query drafts", "Shell command history and recent output", "Cached results and connection lists", "Layout and panel sizes saved in this browser"],
};
export const RESET_CONFIRMATION = "RESET";
