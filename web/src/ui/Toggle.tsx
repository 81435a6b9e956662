import { useRowLabelId } from "./rowLabel";

export interface ToggleProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: string;
  disabled?: boolean;
}

export function Toggle({ checked, onChange, label, disabled = false }: ToggleProps) {
  const rowLabel = useRowLabelId();
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      aria-labelledby={label ? undefined : rowLabel}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={`relative inline-block h-[22px] w-9 shrink-0 rounded-full transition-colors duration-150 ${
        checked ? "bg-accent" : "bg-surface-3"
      } ${disabled ? "cursor-not-allowed opacity-40" : "cursor-pointer"}`}
    >
      <span
        aria-hidden="true"
        className="absolute top-[2px] block h-[18px] w-[18px] rounded-full bg-white shadow-sm transition-[left] duration-150"
        style={{ left: checked ? 16 : 2 }}
      />
    </button>
  );
}
