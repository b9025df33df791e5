// The auth store's part in a sign-out, reached without importing the store
// (the store itself uses the sign-out): it installs these when it is created.
export const authIdentityHooks = {
  currentUserId: (): string | null => null,
  resetIdentity: (): void => {},
};
