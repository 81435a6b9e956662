// A pill in the settings header saying what the activation engine is doing.
import type { CSSProperties } from "react";
import { useTranslation } from "../../i18n";
import { type DragPhase, useDragPhase } from "../../stores/activation";

// The status colours are the same in both themes.
const looks: Record<DragPhase, { background: string; dot: string; text: string }> = {
  idle: {
    background: "var(--color-surface-2)",
    dot: "var(--color-text-tertiary)",
    text: "var(--color-text-secondary)",
  },
  dragging: { background: "rgba(255, 179, 64, 0.14)", dot: "#ffb340", text: "#a36200" },
  activated: { background: "rgba(48, 209, 88, 0.14)", dot: "#30d158", text: "#108731" },
};

const colourChange = "background-color 200ms, color 200ms";

export function ActivationBadge() {
  const { t } = useTranslation();
  const phase = useDragPhase();
  const look = looks[phase];
  const pill: CSSProperties = {
    backgroundColor: look.background,
    color: look.text,
    transition: colourChange,
  };
  return (
    // It sits in the settings header's drag region, yet pressing it must not move the window.
    <span
      role="status"
      aria-live="polite"
      data-drag-region="false"
      data-phase={phase}
      className="inline-flex items-center gap-[6px] rounded-full px-[8px] py-[3px] text-[10.5px] font-medium"
      style={pill}
    >
      <span className="relative inline-flex h-[6px] w-[6px]" aria-hidden="true">
        {phase !== "idle" && (
          <span
            data-pulse=""
            className="absolute inset-0 rounded-full"
            style={{
              backgroundColor: look.dot,
              opacity: 0.6,
              animation: "qv-ping 1400ms cubic-bezier(0, 0, 0.2, 1) infinite",
            }}
          />
        )}
        <span
          className="relative inline-flex h-[6px] w-[6px] rounded-full"
          style={{ backgroundColor: look.dot, transition: "background-color 200ms" }}
        />
      </span>
      {t(`activation.${phase}`)}
    </span>
  );
}
