// The appearance of a window as a pure function of the preferences, the system accent and the
// desktop's reduced-motion wish; the hooks only apply its result to the document root.

export type Rgb = readonly [number, number, number];
export type ThemeMode = "system" | "light" | "dark";

export interface GeneralAppearance {
  theme?: ThemeMode;
  customAccent?: Rgb | null;
  backgroundOpacity?: number;
  customTint?: Rgb | null;
  customTintStrength?: number;
  reducedMotion?: boolean;
}

// Only the `general` group matters here; the record may hold every other group too.
export interface AppearancePreferences {
  general?: GeneralAppearance;
}

export const DEFAULT_ACCENT: Rgb = [10, 132, 255];
export const DEFAULT_OPACITY = 0.94;
export const DEFAULT_TINT_STRENGTH = 0.18;
const OPACITY_MIN = 0.4;
const OPACITY_MAX = 1;
const TINT_MAX = 0.6;
const CONTRAST_THRESHOLD = 170;

export interface RootAppearance {
  // undefined: leave the attribute as it is (nothing known yet); null: remove it.
  dataTheme: "light" | "dark" | null | undefined;
  reducedMotion: "true" | "false";
  properties: {
    "--accent-rgb": string;
    "--color-accent": string;
    "--color-accent-fg": string;
    "--chrome-opacity": string;
    "--color-card-tint-rgb": string;
    "--color-card-tint-mix": string;
  };
}

const clamp = (n: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, n));
const num = (n: unknown, fallback: number): number => (typeof n === "number" && Number.isFinite(n) ? n : fallback);
const isRgb = (c: unknown): c is Rgb => Array.isArray(c) && c.length === 3;

export function accentForeground([r, g, b]: Rgb): "#0b0b0f" | "#ffffff" {
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > CONTRAST_THRESHOLD ? "#0b0b0f" : "#ffffff";
}

export function themeAttribute(theme: ThemeMode | undefined): RootAppearance["dataTheme"] {
  if (theme === undefined) return undefined;
  return theme === "system" ? null : theme;
}

export function computeAppearance(
  prefs: AppearancePreferences | null | undefined,
  systemAccent: Rgb,
  systemReducedMotion: boolean,
): RootAppearance {
  const g = prefs?.general ?? {};
  const accent = isRgb(g.customAccent) ? g.customAccent : systemAccent;
  const opacity = clamp(num(g.backgroundOpacity, DEFAULT_OPACITY), OPACITY_MIN, OPACITY_MAX);
  const tint = isRgb(g.customTint) ? g.customTint : null;
  const share = tint ? clamp(num(g.customTintStrength, DEFAULT_TINT_STRENGTH), 0, TINT_MAX) : 0;
  const [r, gr, b] = accent;
  return {
    dataTheme: themeAttribute(prefs ? g.theme : undefined),
    reducedMotion: g.reducedMotion === true || systemReducedMotion ? "true" : "false",
    properties: {
      "--accent-rgb": `${r} ${gr} ${b}`,
      "--color-accent": `rgb(${r} ${gr} ${b})`,
      "--color-accent-fg": accentForeground(accent),
      "--chrome-opacity": opacity.toFixed(3),
      "--color-card-tint-rgb": tint ? tint.join(" ") : "0 0 0",
      "--color-card-tint-mix": `${(share * 100).toFixed(1)}%`,
    },
  };
}

// Only what differs is written: a change on the root restyles the whole document, and most
// records that arrive leave the look as it was.
function setRootAttribute(root: HTMLElement, name: string, value: string | null): void {
  if (root.getAttribute(name) === value) return;
  if (value === null) root.removeAttribute(name);
  else root.setAttribute(name, value);
}

export function applyTheme(root: HTMLElement, dataTheme: RootAppearance["dataTheme"]): void {
  if (dataTheme !== undefined) setRootAttribute(root, "data-theme", dataTheme);
}

// The theme attribute is useTheme's; this writes everything else.
export function applyAppearance(root: HTMLElement, appearance: RootAppearance): void {
  setRootAttribute(root, "data-reduced-motion", appearance.reducedMotion);
  for (const [name, value] of Object.entries(appearance.properties)) {
    if (root.style.getPropertyValue(name) !== value) root.style.setProperty(name, value);
  }
}
