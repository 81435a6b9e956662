import { useState, type ButtonHTMLAttributes, type ReactNode } from "react";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";

const LOOK: Record<ButtonVariant, { rest: string; hover: string }> = {
  primary: { rest: "text-accent-fg bg-accent", hover: "text-accent-fg bg-accent" },
  secondary: { rest: "text-accent bg-accent/12", hover: "text-accent bg-accent/18" },
  ghost: { rest: "text-text bg-transparent", hover: "text-text bg-surface-2" },
  danger: { rest: "text-danger bg-danger-bg", hover: "text-danger bg-[rgb(255_69_58/0.2)]" },
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  leading?: ReactNode;
  loading?: boolean;
}

export function Button({
  variant = "secondary",
  leading,
  loading = false,
  disabled = false,
  children,
  className = "",
  onMouseEnter,
  onMouseLeave,
  ...rest
}: ButtonProps) {
  const [hover, setHover] = useState(false);
  const off = disabled || loading;
  const look = LOOK[variant];
  return (
    <button
      type="button"
      {...rest}
      disabled={off}
      aria-busy={loading || undefined}
      onMouseEnter={(e) => {
        setHover(true);
        onMouseEnter?.(e);
      }}
      onMouseLeave={(e) => {
        setHover(false);
        onMouseLeave?.(e);
      }}
      className={`inline-flex items-center justify-center gap-1.5 rounded-[10px] px-3 py-1.5 text-xs font-medium transition-colors duration-150 ${
        hover && !off ? look.hover : look.rest
      } ${off ? "cursor-not-allowed opacity-40" : "cursor-pointer"} ${className}`}
    >
      {loading ? <span className="qv-spinner" style={{ width: 12, height: 12 }} aria-hidden="true" /> : leading}
      {children}
    </button>
  );
}
