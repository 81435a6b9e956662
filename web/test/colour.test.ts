import { describe, expect, it } from "vitest";
import { ACCENT_PRESETS, pickerState, readHex, sameColour, TINT_PRESETS, toHex, type Rgb } from "../src/ui/colour/colour";

describe("hex form", () => {
  it.each<[Rgb, string]>([
    [[10, 132, 255], "#0a84ff"],
    [[0, 0, 0], "#000000"],
    [[255, 255, 255], "#ffffff"],
    [[128, 128, 128], "#808080"],
  ])("%j gives %s", (c, hex) => expect(toHex(c)).toBe(hex));
});

describe("reading hex", () => {
  it.each<[string, Rgb | null]>([
    ["#0a84ff", [10, 132, 255]],
    ["12ab3f", [18, 171, 63]],
    [" 12ab3f", [18, 171, 63]],
    ["#12AB3F  ", [18, 171, 63]],
    ["12ab3", null],
    ["#12ab3", null],
    ["#12ab3f0", null],
    ["##12ab3f", null],
    ["#12 ab3f", null],
    ["#gggggg", null],
    ["#fff", null],
    ["", null],
  ])("%j reads as %j", (text, colour) => expect(readHex(text)).toEqual(colour));
});

describe("equality", () => {
  it.each<[Rgb | null, Rgb | null, boolean]>([
    [null, null, true],
    [null, [0, 0, 0], false],
    [[0, 0, 0], null, false],
    [[1, 2, 3], [1, 2, 3], true],
    [[1, 2, 3], [1, 2, 4], false],
    [[1, 2, 3], [3, 2, 1], false],
  ])("%j and %j: %s", (a, b, same) => expect(sameColour(a, b)).toBe(same));
});

describe("picker state", () => {
  it.each<[Rgb | null, "accent" | "tint", string]>([
    [null, "accent", "cleared"],
    [[255, 159, 10], "accent", "preset"],
    [[255, 159, 11], "accent", "custom"],
    [[255, 170, 120], "accent", "custom"],
    [[255, 170, 120], "tint", "preset"],
    [null, "tint", "cleared"],
    [[128, 128, 128], "tint", "custom"],
  ])("%j in the %s picker is %s", (value, kind, state) =>
    expect(pickerState(value, kind === "accent" ? ACCENT_PRESETS : TINT_PRESETS)).toBe(state),
  );
});
