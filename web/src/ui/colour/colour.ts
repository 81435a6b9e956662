import type { Rgb } from "../../appearance/appearance";

export type { Rgb };
export type PickerState = "cleared" | "preset" | "custom";

export interface Preset {
  id: string;
  label: string;
  colour: Rgb;
}

export const ACCENT_PRESETS: readonly Preset[] = [
  { id: "blue", label: "Blue", colour: [10, 132, 255] },
  { id: "purple", label: "Purple", colour: [175, 82, 222] },
  { id: "pink", label: "Pink", colour: [255, 55, 95] },
  { id: "orange", label: "Orange", colour: [255, 159, 10] },
  { id: "green", label: "Green", colour: [48, 209, 88] },
];

export const TINT_PRESETS: readonly Preset[] = [
  { id: "warm", label: "Warm", colour: [255, 170, 120] },
  { id: "rose", label: "Rose", colour: [255, 140, 160] },
  { id: "lilac", label: "Lilac", colour: [200, 160, 235] },
  { id: "mint", label: "Mint", colour: [120, 220, 180] },
  { id: "sky", label: "Sky", colour: [120, 190, 240] },
];

export const NEUTRAL_GREY: Rgb = [128, 128, 128];

export function toHex([r, g, b]: Rgb): string {
  return `#${[r, g, b].map((c) => Math.min(255, Math.max(0, Math.round(c))).toString(16).padStart(2, "0")).join("")}`;
}

export function readHex(text: string): Rgb | null {
  const m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text.trim());
  return m ? [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)] : null;
}

export function sameColour(a: Rgb | null | undefined, b: Rgb | null | undefined): boolean {
  if (a == null || b == null) return a == null && b == null;
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

export function pickerState(value: Rgb | null | undefined, presets: readonly Preset[]): PickerState {
  if (value == null) return "cleared";
  return presets.some((p) => sameColour(p.colour, value)) ? "preset" : "custom";
}
