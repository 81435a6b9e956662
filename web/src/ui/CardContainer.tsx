import { useEffect, useState, type ReactNode } from "react";
import { useReducedMotion } from "../appearance/hooks";

export function CardContainer({ children }: { children?: ReactNode }) {
  const reduced = useReducedMotion();
  // With reduced motion the card only fades in, one frame after it is first shown.
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    <div className="fixed inset-5 flex">
      <div
        className={`material-card flex min-h-0 flex-1 flex-col overflow-hidden rounded-card shadow-[var(--shadow-card)] ${
          reduced ? "transition-opacity duration-200" : "qv-notch-reveal"
        }`}
        style={reduced ? { opacity: shown ? 1 : 0 } : undefined}
      >
        {children}
      </div>
    </div>
  );
}
