import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "../../i18n";
import { useReducedMotion } from "../../appearance/hooks";
import { Icon } from "../Icon";
import { type MotionLibrary, useMotionLibrary } from "../motionLibrary";
import { pickerState, readHex, sameColour, toHex, type Preset, type Rgb } from "./colour";

export interface ColourPickerProps {
  value: Rgb | null;
  onChange: (value: Rgb | null) => void;
}

export interface PickerLook {
  // Where the picker's texts live in the text table: custom, pick and hex under it.
  texts: "settings.accent" | "settings.tint";
  presets: readonly Preset[];
  // The colour the popover shows while the value is null.
  emptyColour: Rgb;
  // The swatch ring's gap colour: the surface the picker sits on.
  ringGap: string;
  clearLabel?: string;
  clearText: string;
  clearMark: (cleared: boolean) => ReactNode;
}

const POPOVER = "material-popover flex items-center gap-2 rounded-xl p-2";

const rgb = ([r, g, b]: Rgb) => `rgb(${r} ${g} ${b})`;

export function Swatch({ colour, size, selected, ringGap }: { colour: Rgb; size: number; selected: boolean; ringGap: string }) {
  return (
    <span
      aria-hidden="true"
      className="inline-flex shrink-0 items-center justify-center rounded-full text-white transition-shadow duration-[120ms]"
      style={{
        width: size,
        height: size,
        background: rgb(colour),
        boxShadow: selected
          ? `0 0 0 2px ${ringGap}, 0 0 0 3.5px ${rgb(colour)}`
          : "inset 0 0 0 0.5px rgb(0 0 0 / 0.12)",
      }}
    >
      {selected && <Icon name="check" size={size * 0.6} strokeWidth={(2.5 * 20) / (size * 0.6)} />}
    </span>
  );
}

export function ColourPicker({ value, onChange, look }: ColourPickerProps & { look: PickerLook }) {
  const { t } = useTranslation();
  const reduced = useReducedMotion();
  const [open, setOpen] = useState(false);
  const live = useMotionLibrary();
  // Taken as the popover opens: one drawn still is not drawn anew when the library comes.
  const [lib, setLib] = useState<MotionLibrary | null>(null);
  const customLabel = t(`${look.texts}.custom`);
  const customButton = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const state = pickerState(value, look.presets);
  const cleared = state === "cleared";
  const shown = value ?? look.emptyColour;

  useEffect(() => {
    if (!open) return;
    const onPointer = (e: MouseEvent) => {
      const t = e.target as Node;
      if (customButton.current?.contains(t) || popover.current?.contains(t)) return;
      setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const apply = (text: string) => {
    const colour = readHex(text);
    if (colour) onChange(colour);
  };

  const fields = open && (
    <>
      <input
        type="color"
        aria-label={t(`${look.texts}.pick`)}
        value={toHex(shown)}
        onChange={(e) => apply(e.currentTarget.value)}
        className="h-8 w-8 cursor-pointer overflow-hidden rounded-full border-0 bg-transparent p-0"
      />
      <HexField colour={shown} label={t(`${look.texts}.hex`)} onText={apply} />
    </>
  );

  return (
    <div className="flex flex-col items-end gap-2">
      <div className="flex items-center gap-1.5">
        {look.presets.map((p) => {
          const selected = sameColour(p.colour, value);
          return (
            <button
              key={p.id}
              type="button"
              aria-label={p.label}
              aria-pressed={selected}
              title={p.label}
              onClick={() => onChange(p.colour)}
              className="flex h-7 w-7 cursor-pointer items-center justify-center rounded-full transition-transform duration-150 hover:scale-110"
            >
              <Swatch colour={p.colour} size={20} selected={selected} ringGap={look.ringGap} />
            </button>
          );
        })}
        <span aria-hidden="true" className="mx-1 h-5 w-px bg-border" />
        <button
          type="button"
          aria-label={look.clearLabel}
          aria-pressed={cleared}
          onClick={() => onChange(null)}
          className={`inline-flex cursor-pointer items-center gap-1.5 rounded-[10px] border border-border px-2.5 py-1 text-xs font-medium ${
            cleared ? "bg-accent/14 text-accent" : "bg-surface-2 text-text"
          }`}
        >
          {look.clearMark(cleared)}
          <span>{look.clearText}</span>
        </button>
        <button
          ref={customButton}
          type="button"
          aria-label={customLabel}
          aria-expanded={open}
          title={customLabel}
          onClick={() => {
            if (!open) setLib(live);
            setOpen(!open);
          }}
          className={`flex h-8 w-8 cursor-pointer items-center justify-center rounded-[10px] border border-border ${
            state === "custom" ? "bg-accent/14" : "bg-surface-2 text-text-secondary"
          }`}
        >
          {state === "custom" && value ? (
            <Swatch colour={value} size={14} selected ringGap={look.ringGap} />
          ) : (
            <Icon name="sparkle" size={13} />
          )}
        </button>
      </div>
      {lib ? (
        <lib.AnimatePresence>
          {open && (
            <lib.motion.div
              ref={popover}
              className={POPOVER}
              initial={{ opacity: 0, y: -4 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -4 }}
              transition={{ duration: reduced ? 0 : 0.14 }}
            >
              {fields}
            </lib.motion.div>
          )}
        </lib.AnimatePresence>
      ) : (
        open && (
          <div ref={popover} className={POPOVER}>
            {fields}
          </div>
        )
      )}
    </div>
  );
}

// Keeps what is typed while focused, so a colour can be typed digit by digit; each text that
// reads as a colour applies at once. Blur or Escape shows the shown colour again.
function HexField({ colour, label, onText }: { colour: Rgb; label: string; onText: (text: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const text = draft ?? toHex(colour).toUpperCase();
  return (
    <input
      type="text"
      aria-label={label}
      maxLength={7}
      spellCheck={false}
      autoComplete="off"
      value={text}
      onFocus={() => setDraft(text)}
      onChange={(e) => {
        const next = e.currentTarget.value.slice(0, 7);
        setDraft(next);
        onText(next);
      }}
      onBlur={() => setDraft(null)}
      onKeyDown={(e) => {
        if (e.key === "Escape") setDraft(null);
      }}
      className="text-mono w-[86px] rounded-lg border border-border bg-surface px-2 py-1 text-xs text-text"
    />
  );
}
