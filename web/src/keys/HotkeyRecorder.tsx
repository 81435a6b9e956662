import { useId, useRef } from "react";
import { useTranslation } from "../i18n";
import { comboCodes, keyDisplayName } from "./keyNames";
import { useHotkeyRecorder } from "./useHotkeyRecorder";

export interface HotkeyRecorderProps {
  combo: string;
  onChange: (combo: string) => void;
  allowSingleModifier?: boolean;
  requireModifier?: boolean;
}

export function HotkeyRecorder({ combo, onChange, allowSingleModifier = false, requireModifier = false }: HotkeyRecorderProps) {
  const { t } = useTranslation();
  const control = useRef<HTMLButtonElement>(null);
  const chipsId = useId();
  const { recording, held, startRecording } = useHotkeyRecorder(onChange, {
    allowSingleModifier,
    requireModifier,
    controlRef: control,
  });
  const chips = (recording ? held : comboCodes(combo)).map(keyDisplayName);
  const hint = t("settings.pressKey");
  return (
    <button
      ref={control}
      type="button"
      aria-label={hint}
      aria-describedby={chips.length > 0 ? chipsId : undefined}
      data-recording={recording || undefined}
      onClick={startRecording}
      className={`inline-flex min-h-[34px] min-w-[120px] cursor-pointer items-center rounded-[10px] border border-border bg-surface px-2.5 py-1.5 text-xs text-text ${
        recording ? "qv-pulse-ring" : ""
      }`}
    >
      {chips.length > 0 ? (
        <span id={chipsId} className="inline-flex items-center gap-1">
          {chips.map((name, i) => (
            <kbd key={i}>{name}</kbd>
          ))}
        </span>
      ) : (
        <span className="text-text-secondary">{hint}</span>
      )}
    </button>
  );
}
