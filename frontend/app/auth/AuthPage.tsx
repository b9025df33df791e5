// The sign-in page. It never sends the user anywhere by itself.
export default function AuthPage() {
  return (
    <main className="auth-page" data-testid="auth-page">
      <h1>Sign in to Tarnwick</h1>
    </main>
  );
}
