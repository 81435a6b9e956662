import { useId, type ReactNode } from "react";
import { RowLabelContext } from "./rowLabel";

export interface SettingRowProps {
  label: ReactNode;
  hint?: ReactNode;
  control?: ReactNode;
  leading?: ReactNode;
  stacked?: boolean;
}

export function SettingRow({ label, hint, control, leading, stacked = false }: SettingRowProps) {
  const labelId = useId();
  const left = (
    <div className="flex min-w-0 items-start gap-3">
      {leading != null && (
        <span className="flex h-5 w-5 shrink-0 items-center justify-center text-text-secondary" aria-hidden="true">
          {leading}
        </span>
      )}
      <div className="min-w-0">
        <div id={labelId} className={`text-body ${stacked ? "" : "truncate"}`}>
          {label}
        </div>
        {hint != null && <div className="text-hint">{hint}</div>}
      </div>
    </div>
  );
  return (
    <RowLabelContext.Provider value={labelId}>
      {stacked ? (
        <div className="flex flex-col gap-2 px-4 py-2.5">
          {left}
          <div className="w-full">{control}</div>
        </div>
      ) : (
        <div className="flex items-center justify-between gap-4 px-4 py-2.5">
          {left}
          <div className="flex shrink-0 items-center">{control}</div>
        </div>
      )}
    </RowLabelContext.Provider>
  );
}
