import type { CSSProperties } from "react";
import { useRowLabelId } from "./rowLabel";

export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange: (value: number) => void;
  suffix?: string;
  formatValue?: (value: number) => string;
  disabled?: boolean;
  ariaLabel?: string;
}

// The share of the track painted in the accent, as a CSS percentage.
export function sliderFill(value: number, min: number, max: number): string {
  const share = max > min ? (value - min) / (max - min) : 0;
  return `${Math.min(100, Math.max(0, share * 100))}%`;
}

export function Slider({ value, min, max, step = 1, onChange, suffix, formatValue, disabled = false, ariaLabel }: SliderProps) {
  const rowLabel = useRowLabelId();
  const text = formatValue ? formatValue(value) : `${value}${suffix ?? ""}`;
  const fill = {
    "--qv-range-fill": sliderFill(value, min, max),
    "--qv-range-fill-color": disabled ? "var(--color-surface-3)" : "var(--color-accent)",
  } as CSSProperties;
  return (
    <div
      className={`flex min-w-[180px] items-center gap-3 ${disabled ? "pointer-events-none opacity-55" : ""}`}
      data-disabled={disabled || undefined}
    >
      <input
        type="range"
        className="min-w-0 flex-1"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        aria-label={ariaLabel}
        aria-labelledby={ariaLabel ? undefined : rowLabel}
        aria-valuetext={text}
        style={fill}
        onChange={(e) => onChange(Number(e.currentTarget.value))}
      />
      {/* Read through the slider's own value text, once. */}
      <span aria-hidden="true" className="text-mono min-w-12 text-right text-[11px] text-text-secondary tabular-nums">
        {text}
      </span>
    </div>
  );
}
