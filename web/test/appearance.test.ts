import { describe, expect, it } from "vitest";
import { computeAppearance, type AppearancePreferences, type Rgb } from "../src/appearance/appearance";

const SYSTEM: Rgb = [10, 132, 255];

describe("computeAppearance", () => {
  const cases: Array<{
    name: string;
    prefs: AppearancePreferences | null;
    accent?: Rgb;
    osReduce?: boolean;
    expect: Partial<Record<string, string | null | undefined>>;
  }> = [
    {
      name: "nothing known yet: defaults, theme left alone",
      prefs: null,
      expect: {
        dataTheme: undefined,
        reducedMotion: "false",
        "--accent-rgb": "10 132 255",
        "--color-accent": "rgb(10 132 255)",
        "--color-accent-fg": "#ffffff",
        "--chrome-opacity": "0.940",
        "--color-card-tint-rgb": "0 0 0",
        "--color-card-tint-mix": "0.0%",
      },
    },
    { name: "theme system removes the attribute", prefs: { general: { theme: "system" } }, expect: { dataTheme: null } },
    { name: "theme light", prefs: { general: { theme: "light" } }, expect: { dataTheme: "light" } },
    { name: "theme dark", prefs: { general: { theme: "dark" } }, expect: { dataTheme: "dark" } },
    { name: "opacity below range", prefs: { general: { backgroundOpacity: 0.2 } }, expect: { "--chrome-opacity": "0.400" } },
    { name: "opacity above range", prefs: { general: { backgroundOpacity: 1.5 } }, expect: { "--chrome-opacity": "1.000" } },
    { name: "opacity in range", prefs: { general: { backgroundOpacity: 0.94 } }, expect: { "--chrome-opacity": "0.940" } },
    {
      name: "tint strength clamped to 0.6",
      prefs: { general: { customTint: [255, 170, 120], customTintStrength: 0.9 } },
      expect: { "--color-card-tint-rgb": "255 170 120", "--color-card-tint-mix": "60.0%" },
    },
    {
      name: "tint with the default strength",
      prefs: { general: { customTint: [120, 190, 240] } },
      expect: { "--color-card-tint-rgb": "120 190 240", "--color-card-tint-mix": "18.0%" },
    },
    {
      name: "negative strength clamped to 0",
      prefs: { general: { customTint: [1, 2, 3], customTintStrength: -1 } },
      expect: { "--color-card-tint-mix": "0.0%" },
    },
    {
      name: "no tint whatever the strength",
      prefs: { general: { customTint: null, customTintStrength: 0.5 } },
      expect: { "--color-card-tint-rgb": "0 0 0", "--color-card-tint-mix": "0.0%" },
    },
    {
      name: "luminance exactly 170 keeps white text",
      prefs: { general: { customAccent: [170, 170, 170] } },
      expect: { "--accent-rgb": "170 170 170", "--color-accent-fg": "#ffffff" },
    },
    { name: "luminance 171 gives dark text", prefs: { general: { customAccent: [171, 171, 171] } }, expect: { "--color-accent-fg": "#0b0b0f" } },
    { name: "orange preset", prefs: { general: { customAccent: [255, 159, 10] } }, expect: { "--color-accent-fg": "#ffffff" } },
    { name: "green preset", prefs: { general: { customAccent: [48, 209, 88] } }, expect: { "--color-accent-fg": "#ffffff" } },
    {
      name: "no custom accent follows the system accent",
      prefs: { general: { customAccent: null } },
      accent: [255, 255, 0],
      expect: { "--accent-rgb": "255 255 0", "--color-accent": "rgb(255 255 0)", "--color-accent-fg": "#0b0b0f" },
    },
    {
      name: "a custom accent wins over the system accent",
      prefs: { general: { customAccent: [175, 82, 222] } },
      accent: [255, 255, 0],
      expect: { "--accent-rgb": "175 82 222" },
    },
    { name: "reduced motion from the preferences", prefs: { general: { reducedMotion: true } }, expect: { reducedMotion: "true" } },
    {
      name: "reduced motion from the desktop overrides false",
      prefs: { general: { reducedMotion: false } },
      osReduce: true,
      expect: { reducedMotion: "true" },
    },
    { name: "desktop wish with nothing known", prefs: null, osReduce: true, expect: { reducedMotion: "true" } },
  ];

  it.each(cases)("$name", ({ prefs, accent, osReduce, expect: want }) => {
    const got = computeAppearance(prefs, accent ?? SYSTEM, osReduce ?? false);
    const flat: Record<string, string | null | undefined> = {
      dataTheme: got.dataTheme,
      reducedMotion: got.reducedMotion,
      ...got.properties,
    };
    for (const [key, value] of Object.entries(want)) expect([key, flat[key]]).toEqual([key, value]);
  });
});
