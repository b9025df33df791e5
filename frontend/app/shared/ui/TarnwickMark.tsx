// The product mark: a tarn (a small mountain lake) held in a leaf-shaped
// outline, drawn inline so that it needs no request.
export function TarnwickMark({ size = 72 }: { size?: number }) {
  return (
    <svg
      className="tarnwick-mark"
      width={size}
      height={size}
      viewBox="0 0 64 64"
      role="img"
      aria-label="Tarnwick"
    >
      <defs>
        <linearGradient id="tarnwick-mark-fill" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#34d399" />
          <stop offset="1" stopColor="#0ea5e9" />
        </linearGradient>
      </defs>
      <path
        d="M32 4C19 16 10 27 10 39a22 22 0 0 0 44 0C54 27 45 16 32 4Z"
        fill="url(#tarnwick-mark-fill)"
      />
      <path
        d="M18 41c4-3 8-3 12 0s8 3 12 0 6-2 6-2"
        fill="none"
        stroke="rgba(255,255,255,0.92)"
        strokeWidth="3.2"
        strokeLinecap="round"
      />
      <path
        d="M22 49c3-2 6-2 10 0s7 2 10 0"
        fill="none"
        stroke="rgba(255,255,255,0.6)"
        strokeWidth="2.6"
        strokeLinecap="round"
      />
    </svg>
  );
}
