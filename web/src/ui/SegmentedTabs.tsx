import { useId, useRef, type KeyboardEvent } from "react";
import { useReducedMotion } from "../appearance/hooks";
import { Icon, type IconName } from "./Icon";
import { useMotionLibrary } from "./motionLibrary";

export interface Segment {
  id: string;
  label: string;
  icon?: IconName;
}

export interface SegmentedTabsProps {
  value: string;
  segments: readonly Segment[];
  onChange: (id: string) => void;
  ariaLabel: string;
}

const SPRING = { type: "spring", stiffness: 400, damping: 32 } as const;
const HIGHLIGHT = "absolute inset-0 rounded-[9px] bg-surface shadow-[0_1px_2px_#0000001f,0_0_0_0.5px_var(--color-border)]";

export function SegmentedTabs({ value, segments, onChange, ariaLabel }: SegmentedTabsProps) {
  const highlightId = useId();
  const reduced = useReducedMotion();
  // The highlight slides between tabs once the animation library is here, after the first frame.
  const lib = useMotionLibrary();
  const tabs = useRef(new Map<string, HTMLButtonElement>());
  const current = segments.findIndex((s) => s.id === value);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
    e.preventDefault();
    if (current < 0 || segments.length === 0) return;
    const step = e.key === "ArrowRight" ? 1 : -1;
    const next = segments[(current + step + segments.length) % segments.length];
    onChange(next.id);
    tabs.current.get(next.id)?.focus();
  };

  return (
    <div
      role="tablist"
      aria-label={ariaLabel}
      onKeyDown={onKeyDown}
      className="flex gap-0.5 rounded-xl border border-border bg-surface-2 p-1"
    >
      {segments.map((s, i) => {
        const selected = s.id === value;
        return (
          <button
            key={s.id}
            ref={(el) => {
              if (el) tabs.current.set(s.id, el);
              else tabs.current.delete(s.id);
            }}
            type="button"
            role="tab"
            aria-selected={selected}
            // With no segment chosen the first one keeps the list reachable.
            tabIndex={selected || (current < 0 && i === 0) ? 0 : -1}
            onClick={() => onChange(s.id)}
            className={`relative flex flex-1 cursor-pointer items-center justify-center gap-1.5 rounded-[9px] px-3 py-1.5 text-xs font-medium ${
              selected ? "text-text" : "text-text-secondary"
            }`}
          >
            {selected &&
              (lib ? (
                <lib.motion.span layoutId={highlightId} transition={reduced ? { duration: 0 } : SPRING} className={HIGHLIGHT} aria-hidden="true" />
              ) : (
                <span className={HIGHLIGHT} aria-hidden="true" />
              ))}
            {s.icon && <Icon name={s.icon} size={13} className="relative" />}
            <span className="relative">{s.label}</span>
          </button>
        );
      })}
    </div>
  );
}
