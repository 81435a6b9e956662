// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ConversionKind, Preferences, QuickConvertPreset, StashItem } from "../src/bridge/records";
import { ConvertDialogStore } from "../src/stores/convertDialog";
import { newPresetId, presetLabel } from "../src/views/settings/conversion";
import { SettingsView } from "../src/views/settings/SettingsView";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";
import { flush, settingsPageHooks, SLOW } from "./support/pageTest";

let fake: FakeBridge;

settingsPageHooks(() => {
  ConvertDialogStore.setState({ itemIds: [], open: false, intent: "convert" });
});


function item(id: string, name: string): StashItem {
  return { id, kind: "file", name, sizeBytes: 10, path: null, stagedPath: `/s/${name}`, preview: null, mimeType: null, selected: false, stagedAt: 1, missing: false };
}

const image = (format: "webp" | "jpeg" | "png" | "gif", quality = 85, maxDimension: number | null = null): ConversionKind => ({
  type: "image",
  format,
  quality,
  maxDimension,
});
const preset = (id: string, kind: ConversionKind, sourceExtensions: string[] = [], label = "P"): QuickConvertPreset => ({ id, label, kind, sourceExtensions });

function withPresets(quickPresets: QuickConvertPreset[]): Preferences {
  const base = prefsWith(0.94);
  return { ...base, conversion: { ...base.conversion, quickPresets } };
}

/** The settings view on its Convert tab; `stash` answers every `get_stash_items`. */
async function mountTab(prefs: Preferences, stash: StashItem[] = []) {
  fake = installFakeBridge("other");
  let current = structuredClone(stash);
  fake.answer("get_preferences", () => structuredClone(prefs));
  fake.answer("get_app_info", () => ({ version: "1.0.0", platform: "linux" }));
  fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
  fake.answer("start_activation", () => null);
  fake.answer("update_preferences", () => null);
  fake.answer("get_stash_items", () => structuredClone(current));
  render(<SettingsView />);
  await flush();
  fireEvent.click(screen.getByRole("tab", { name: "Convert" }));
  await flush();
  return { setStash: (next: StashItem[]) => (current = structuredClone(next)) };
}

const written = () => fake.callsOf("update_preferences").map((c) => (c.args as { prefs: Preferences }).prefs);
const lastPresets = () => written().at(-1)?.conversion.quickPresets;
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const chip = (name: string) => within(screen.getByRole("group", { name: "Applies to" })).getByRole("button", { name });
const pressedChips = () =>
  within(screen.getByRole("group", { name: "Applies to" }))
    .getAllByRole("button")
    .filter((b) => b.getAttribute("aria-pressed") === "true")
    .map((b) => b.textContent);

describe("presetLabel", () => {
  it.each([
    { kind: image("webp", 85), label: "WebP 85%" },
    { kind: image("jpeg", 40), label: "JPEG 40%" },
    { kind: image("png", 70), label: "PNG" },
    { kind: image("gif", 70), label: "GIF" },
    { kind: { type: "document", format: "markdown" } as const, label: "Markdown" },
    { kind: { type: "document", format: "html" } as const, label: "HTML" },
    { kind: { type: "document", format: "plainText" } as const, label: "Plain text" },
  ])("$kind.format reads $label", ({ kind, label }) => {
    expect(presetLabel(kind)).toBe(label);
  });

  it.each([
    { taken: [], id: "preset-5" },
    { taken: ["preset-5"], id: "preset-5-2" },
    { taken: ["preset-5", "preset-5-2"], id: "preset-5-3" },
    { taken: ["preset-5-2"], id: "preset-5" },
  ])("a new id next to $taken is $id", ({ taken, id }) => {
    expect(newPresetId(5, taken.map((t) => preset(t, image("png"))))).toBe(id);
  });
});

describe("batch convert", SLOW, () => {
  const stash = [item("a", "a.png"), item("b", "b.txt"), item("c", "c.zip")];
  const check = (name: string) => fireEvent.click(screen.getByRole("checkbox", { name }));

  it("an empty stash shows the hint and no buttons; an empty list of presets its own hint", async () => {
    await mountTab(withPresets([]));
    expect(screen.getByText("No items in the stash. Drop some files onto the dock first.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Convert selected/ })).toBeNull();
    expect(screen.queryByRole("button", { name: "Select all" })).toBeNull();
    expect(screen.getByText("No presets yet. Add one to see it in the right-click menu.")).toBeTruthy();
    expect(button("Add preset")).toBeTruthy();
  });

  it.each([
    { steps: ["a", "c", "b"], opened: ["a", "c", "b"] },
    { steps: ["c", "a", "c"], opened: ["a"] },
    { steps: ["b", "Select all"], opened: ["a", "b", "c"] },
    { steps: ["a", "Clear", "c"], opened: ["c"] },
  ])("$steps opens the dialog for $opened", async ({ steps, opened }) => {
    await mountTab(withPresets([]), stash);
    expect(button("Convert selected (0)")).toHaveProperty("disabled", true);
    for (const step of steps) {
      if (step === "Select all" || step === "Clear") fireEvent.click(button(step));
      else check(`${step}.${stash.find((s) => s.id === step)?.name.split(".")[1]}`);
    }
    fireEvent.click(button(`Convert selected (${opened.length})`));
    await flush();
    expect(ConvertDialogStore.getState()).toMatchObject({ open: true, itemIds: opened });
    expect(screen.getByRole("checkbox", { name: "a.png" })).toHaveProperty("checked", opened.includes("a"));
  });

  it("an item that leaves the stash while checked still counts until Select all", async () => {
    const { setStash } = await mountTab(withPresets([]), stash);
    check("a.png");
    check("c.zip");
    setStash([stash[0], stash[1]]);
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(screen.queryByRole("checkbox", { name: "c.zip" })).toBeNull();
    fireEvent.click(button("Convert selected (2)"));
    expect(ConvertDialogStore.getState().itemIds).toEqual(["a", "c"]);
    fireEvent.click(button("Select all"));
    expect(button("Convert selected (2)")).toBeTruthy();
    fireEvent.click(button("Convert selected (2)"));
    expect(ConvertDialogStore.getState().itemIds).toEqual(["a", "b"]);
  });

  it("a failed stash read keeps the list", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mountTab(withPresets([]), stash);
    fake.answer("get_stash_items", () => Promise.reject("busy"));
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(screen.getAllByRole("checkbox")).toHaveLength(3);
  });
});

describe("quick presets", SLOW, () => {
  it("Add preset twice in one millisecond gives two presets with ids of their own", async () => {
    vi.setSystemTime(1_700_000_000_123);
    await mountTab(withPresets([]));
    fireEvent.click(button("Add preset"));
    fireEvent.click(button("Add preset"));
    await flush();
    expect(lastPresets()).toEqual([
      { id: "preset-1700000000123", label: "WebP 85%", kind: image("webp"), sourceExtensions: [] },
      { id: "preset-1700000000123-2", label: "WebP 85%", kind: image("webp"), sourceExtensions: [] },
    ]);
    fireEvent.click(screen.getAllByRole("button", { name: "Remove" })[1]);
    await flush();
    expect(lastPresets()?.map((p) => p.id)).toEqual(["preset-1700000000123"]);
  });

  it.each([
    { from: image("webp", 60, 1024), exts: ["png"], to: "PNG", kind: image("png", 60, 1024), after: ["png"] },
    { from: image("png", 60, 1024), exts: ["png"], to: "Markdown", kind: { type: "document", format: "markdown" }, after: [] },
    { from: { type: "document", format: "markdown" }, exts: ["md"], to: "WebP", kind: image("webp", 85, null), after: [] },
    { from: { type: "document", format: "markdown" }, exts: ["md"], to: "HTML", kind: { type: "document", format: "html" }, after: ["md"] },
  ] as const)("switching $from.format to $to writes $kind", async ({ from, exts, to, kind, after }) => {
    await mountTab(withPresets([preset("p1", from, [...exts], "Mine")]));
    fireEvent.click(screen.getByRole("combobox", { name: "Format" }));
    fireEvent.click(screen.getByRole("option", { name: to }));
    await flush();
    expect(lastPresets()).toEqual([{ id: "p1", label: "Mine", kind, sourceExtensions: after }]);
  });

  it.each([
    { format: "webp", quality: "disabled", hint: true },
    { format: "jpeg", quality: "enabled", hint: false },
    { format: "png", quality: "none", hint: false },
    { format: "gif", quality: "none", hint: false },
  ] as const)("a $format preset: quality row $quality", async ({ format, quality, hint }) => {
    await mountTab(withPresets([preset("p1", image(format))]));
    const slider = screen.queryByRole("slider", { name: "Quality" }) as HTMLInputElement | null;
    expect(slider === null ? "none" : slider.disabled ? "disabled" : "enabled").toBe(quality);
    expect(screen.queryByText("WebP currently encodes losslessly -- the slider has no effect.") !== null).toBe(hint);
  });

  it.each([
    { kind: image("png"), stored: [".PNG", "jpg"], pressed: ["PNG", "JPG"], click: "JPEG", after: ["png", "jpg", "jpeg"] },
    { kind: image("png"), stored: [".PNG", "jpg"], pressed: ["PNG", "JPG"], click: "PNG", after: ["jpg"] },
    { kind: image("png"), stored: ["png"], pressed: ["PNG"], click: "PNG", after: [] },
    { kind: image("png"), stored: ["tif"], pressed: [], click: "TIFF", after: ["tif", "tiff"] },
    { kind: image("png"), stored: ["png", "gif"], pressed: ["PNG", "GIF"], click: "All", after: [] },
    { kind: image("png"), stored: [], pressed: ["All"], click: "BMP", after: ["bmp"] },
    { kind: { type: "document", format: "html" }, stored: ["HTM"], pressed: ["HTM"], click: "PDF", after: ["htm", "pdf"] },
  ] as const)("stored $stored, click $click writes $after", async ({ kind, stored, pressed, click, after }) => {
    await mountTab(withPresets([preset("p1", kind, [...stored])]));
    expect(pressedChips()).toEqual(pressed);
    fireEvent.click(chip(click));
    await flush();
    expect(lastPresets()?.[0].sourceExtensions).toEqual(after);
  });

  it.each([
    { kind: image("png"), chips: ["All", "PNG", "JPG", "JPEG", "GIF", "WEBP", "BMP", "TIFF"] },
    { kind: { type: "document", format: "markdown" } as const, chips: ["All", "MD", "MARKDOWN", "HTML", "HTM", "TXT", "PDF"] },
  ])("$kind.type kinds offer $chips", async ({ kind, chips }) => {
    await mountTab(withPresets([preset("p1", kind)]));
    expect(within(screen.getByRole("group", { name: "Applies to" })).getAllByRole("button").map((b) => b.textContent)).toEqual(chips);
  });

  it("Resize on shows Max dimension at 2048 px in steps of 64; off clears it", async () => {
    await mountTab(withPresets([preset("p1", image("jpeg", 70))]));
    expect(screen.queryByRole("slider", { name: "Max dimension" })).toBeNull();
    fireEvent.click(screen.getByRole("switch", { name: "Resize" }));
    await flush();
    expect(lastPresets()?.[0].kind).toEqual(image("jpeg", 70, 2048));
    const slider = screen.getByRole("slider", { name: "Max dimension" }) as HTMLInputElement;
    expect([slider.value, slider.min, slider.max, slider.step]).toEqual(["2048", "256", "8192", "64"]);
    fireEvent.change(slider, { target: { value: "512" } });
    await flush();
    expect(lastPresets()?.[0].kind).toEqual(image("jpeg", 70, 512));
    fireEvent.click(screen.getByRole("switch", { name: "Resize" }));
    await flush();
    expect(lastPresets()?.[0].kind).toEqual(image("jpeg", 70, null));
  });

  it("each keystroke of a label is one write, changing that preset only", async () => {
    await mountTab(withPresets([preset("p1", image("png"), [], "One"), preset("p2", image("gif"), [], "Two")]));
    const field = screen.getAllByRole("textbox", { name: "Label" })[1];
    fireEvent.change(field, { target: { value: "Tw" } });
    fireEvent.change(field, { target: { value: "" } });
    await flush();
    expect(written().map((p) => p.conversion.quickPresets.map((q) => q.label))).toEqual([
      ["One", "Tw"],
      ["One", ""],
    ]);
  });

  it("a refused write puts the old preset back and shows no message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mountTab(withPresets([preset("p1", image("jpeg", 70), [], "Mine")]));
    fake.answer("update_preferences", () => Promise.reject("quality out of range"));
    fireEvent.change(screen.getByRole("slider", { name: "Quality" }), { target: { value: "30" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Label" }), { target: { value: "Other" } });
    await flush();
    expect(written()).toHaveLength(2);
    expect((screen.getByRole("slider", { name: "Quality" }) as HTMLInputElement).value).toBe("70");
    expect((screen.getByRole("textbox", { name: "Label" }) as HTMLInputElement).value).toBe("Mine");
    expect(fake.emitted).toEqual([]);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("the dock's requests reach the dialog", SLOW, () => {
  it.each([
    { intent: "resize", resize: "true" },
    { intent: undefined, resize: "false" },
  ])("dock-open-convert with intent $intent", async ({ intent, resize }) => {
    await mountTab(withPresets([]), [item("a", "photo.jpg")]);
    act(() => fake.send("dock-open-convert", { itemIds: ["a"], intent }));
    await flush();
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Convert photo.jpg");
    expect(within(dialog).getByRole("switch", { name: "Resize" }).getAttribute("aria-checked")).toBe(resize);
  });
});
