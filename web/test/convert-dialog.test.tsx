// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ConversionKind, ConversionSettings, Preferences, StashItem } from "../src/bridge/records";
import { ConvertDialogStore } from "../src/stores/convertDialog";
import { ConvertDialog } from "../src/views/settings/ConvertDialog";
import { estimateText, sizeText } from "../src/views/settings/conversion";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";
import { flush, pageHooks, SLOW, wait } from "./support/pageTest";

let fake: FakeBridge;

pageHooks(() => {
  ConvertDialogStore.setState({ itemIds: [], open: false, intent: "convert" });
});


function item(id: string, name: string, extra: Partial<StashItem> = {}): StashItem {
  return {
    id,
    kind: "file",
    name,
    sizeBytes: 1000,
    path: `/home/u/${name}`,
    stagedPath: `/stage/${id}/${name}`,
    preview: null,
    mimeType: null,
    selected: false,
    stagedAt: 1,
    missing: false,
    ...extra,
  };
}

function prefsOf(conversion: Partial<ConversionSettings> = {}): Preferences {
  const base = prefsWith(0.94);
  return { ...base, conversion: { ...base.conversion, ...conversion } };
}

/** The dialog over `stash`; the estimate is answered by `estimate` unless it is left to the test. */
async function mountDialog(stash: StashItem[], prefs = prefsOf(), estimate: ((args: Record<string, unknown>) => unknown) | null = () => ({ bytes: 500, before: 1000 })) {
  fake = installFakeBridge("main");
  fake.answer("get_stash_items", () => structuredClone(stash));
  fake.answer("get_preferences", () => structuredClone(prefs));
  if (estimate) fake.answer("estimate_conversion", estimate);
  render(<ConvertDialog />);
  await flush();
}

async function openFor(ids: string[], intent?: "convert" | "resize") {
  act(() => ConvertDialogStore.getState().openFor(ids, intent));
  await flush();
}

const dialog = () => screen.getByRole("dialog");
const formatButton = () => within(dialog()).getByRole("combobox", { name: "Format" });
async function chooseFormat(label: string) {
  fireEvent.click(formatButton());
  fireEvent.click(screen.getByRole("option", { name: label }));
  await flush();
}
const offeredFormats = () => {
  fireEvent.click(formatButton());
  const names = screen.getAllByRole("option").map((o) => o.textContent);
  fireEvent.click(formatButton());
  return names;
};
const optionsSent = () => fake.callsOf("convert_stash_items").map((c) => c.args.options as ConversionKind);
const estimateLine = () => screen.queryByTestId("convert-estimate");

describe("size and estimate texts", () => {
  it.each([
    { bytes: 0, text: "" },
    { bytes: 1023, text: "1023 B" },
    { bytes: 1024, text: "1.0 KB" },
    { bytes: 1_048_575, text: "1024.0 KB" },
    { bytes: 1_048_576, text: "1.0 MB" },
  ])("$bytes bytes read '$text'", ({ bytes, text }) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each([
    { bytes: 1_258_291, before: 2_097_152, text: "~1.2 MB (-40%)" },
    { bytes: 1000, before: 1000, text: "~1000 B (+0%)" },
    { bytes: 1536, before: 1024, text: "~1.5 KB (+50%)" },
    { bytes: 0, before: 0, text: "" },
    { bytes: 2048, before: 0, text: "2.0 KB" },
  ])("$bytes from $before reads '$text'", ({ bytes, before, text }) => {
    expect(estimateText({ bytes, before })).toBe(text);
  });
});

describe("family, defaults and rows", SLOW, () => {
  const prefs = prefsOf({
    defaultImage: { type: "image", format: "jpeg", quality: 70, maxDimension: null },
    defaultDocument: { type: "document", format: "html" },
  });
  it.each([
    { names: ["notes.md"], formats: ["Markdown", "HTML", "Plain text"], shown: "HTML", imageRows: false },
    { names: ["photo.PNG"], formats: ["WebP", "JPEG", "PNG", "GIF"], shown: "JPEG", imageRows: true },
    { names: ["archive.zip"], formats: ["WebP", "JPEG", "PNG", "GIF"], shown: "JPEG", imageRows: true },
    { names: ["notes.txt", "photo.png"], formats: ["Markdown", "HTML", "Plain text"], shown: "HTML", imageRows: false },
    { names: ["photo.png", "notes.txt"], formats: ["WebP", "JPEG", "PNG", "GIF"], shown: "JPEG", imageRows: true },
  ])("first of $names starts at $shown", async ({ names, formats, shown, imageRows }) => {
    const stash = names.map((n, i) => item(`i${i}`, n));
    await mountDialog(stash, prefs);
    await openFor(stash.map((s) => s.id));
    expect(formatButton().textContent).toBe(shown);
    expect(offeredFormats()).toEqual(formats);
    expect(screen.queryByRole("switch", { name: "Resize" }) !== null).toBe(imageRows);
    expect(screen.queryByRole("slider", { name: "Quality" }) !== null).toBe(imageRows);
    await wait(240);
    expect(fake.callsOf("estimate_conversion")).toHaveLength(imageRows ? 1 : 0);
    expect(estimateLine() !== null).toBe(imageRows);
  });

  it.each([
    { format: "WebP", quality: "disabled", hint: true },
    { format: "JPEG", quality: "enabled", hint: false },
    { format: "PNG", quality: "none", hint: false },
    { format: "GIF", quality: "none", hint: false },
  ])("$format: quality row $quality", async ({ format, quality, hint }) => {
    await mountDialog([item("a", "a.png")]);
    await openFor(["a"]);
    await chooseFormat(format);
    const slider = screen.queryByRole("slider", { name: "Quality" }) as HTMLInputElement | null;
    expect(slider === null ? "none" : slider.disabled ? "disabled" : "enabled").toBe(quality);
    expect(screen.queryByText(/encodes losslessly/) !== null).toBe(hint);
  });

  it("Resize shows the cap, its slider and its hint; the options go to the command", async () => {
    await mountDialog([item("a", "a.png")]);
    await openFor(["a"]);
    expect(screen.getByText("Keep original dimensions.")).toBeTruthy();
    expect(screen.queryByRole("slider", { name: "Max dimension" })).toBeNull();
    fireEvent.click(screen.getByRole("switch", { name: "Resize" }));
    const slider = screen.getByRole("slider", { name: "Max dimension" }) as HTMLInputElement;
    expect([slider.value, slider.min, slider.max, slider.step]).toEqual(["2048", "256", "8192", "64"]);
    expect(screen.getByText("Longest side capped at 2048 px; aspect ratio preserved.")).toBeTruthy();
    fireEvent.change(slider, { target: { value: "1024" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Convert" }));
    await flush();
    expect(optionsSent()).toEqual([{ type: "image", format: "webp", quality: 85, maxDimension: 1024 }]);
  });

  it("reopening for the same ids starts again from the defaults", async () => {
    await mountDialog([item("a", "a.png")]);
    await openFor(["a"]);
    await chooseFormat("GIF");
    act(() => ConvertDialogStore.getState().close());
    await openFor(["a"]);
    expect(formatButton().textContent).toBe("WebP");
  });

  it("the format list is drawn inside the dialog and works from the keyboard", async () => {
    await mountDialog([item("a", "a.png")]);
    await openFor(["a"]);
    fireEvent.keyDown(formatButton(), { key: "ArrowDown" });
    const list = screen.getByRole("listbox");
    expect(dialog().contains(list)).toBe(true);
    fireEvent.keyDown(document.activeElement as Element, { key: "ArrowDown" });
    fireEvent.keyDown(document.activeElement as Element, { key: "Enter" });
    await flush();
    expect(formatButton().textContent).toBe("JPEG");
  });
});

describe("title and tiles", SLOW, () => {
  const five = ["a", "b", "c", "d", "e"].map((id) => item(id, `${id}.png`));
  it.each([
    { stash: [item("a", "photo.png")], ids: ["a"], title: "Convert photo.png", tiles: 1, more: null },
    { stash: [], ids: ["gone"], title: "Convert ", tiles: 0, more: null },
    { stash: five, ids: ["a", "b", "c", "d", "e"], title: "Convert 5 items", tiles: 4, more: "+1 more" },
    { stash: five.slice(0, 4), ids: ["a", "b", "c", "d", "e"], title: "Convert 5 items", tiles: 4, more: null },
  ])("$ids over $stash.length items: '$title'", async ({ stash, ids, title, tiles, more }) => {
    await mountDialog(stash);
    await openFor(ids);
    expect(screen.getByRole("heading").textContent).toBe(title);
    const row = screen.queryByTestId("convert-tiles");
    expect(row ? row.querySelectorAll("[title]").length : 0).toBe(tiles);
    expect(screen.queryByText(/more$/)?.textContent ?? null).toBe(more);
  });

  it("items come in stash order; an image with a preview shows it, others the file icon", async () => {
    const stash = [item("x", "x.txt"), item("y", "y.png", { kind: "image", preview: "data:image/png;base64,AA" }), item("z", "z.png", { kind: "image" })];
    await mountDialog(stash);
    await openFor(["z", "y", "x"]);
    const tiles = [...screen.getByTestId("convert-tiles").querySelectorAll<HTMLElement>("[title]")];
    expect(tiles.map((t) => [t.title, t.querySelector("img")?.getAttribute("src") ?? "icon"])).toEqual([
      ["x.txt", "icon"],
      ["y.png", "data:image/png;base64,AA"],
      ["z.png", "icon"],
    ]);
  });

  it("nothing is rendered while no ids were given", async () => {
    await mountDialog([item("a", "a.png")]);
    await openFor([]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fake.callsOf("get_stash_items")).toHaveLength(0);
  });
});

describe("the estimate", SLOW, () => {
  it.each([
    { answer: { bytes: 1_258_291, before: 2_097_152 }, text: "~1.2 MB (-40%)" },
    { answer: { bytes: 1000, before: 1000 }, text: "~1000 B (+0%)" },
    { answer: { bytes: 0, before: 0 }, text: null },
  ])("an answer of $answer shows $text", async ({ answer, text }) => {
    await mountDialog([item("a", "a.png")], prefsOf(), () => answer);
    await openFor(["a"]);
    expect(estimateLine()?.textContent).toBe("…");
    expect(screen.getByRole("status", { name: "Calculating estimated output…" })).toBeTruthy();
    await wait(240);
    expect(estimateLine()?.textContent ?? null).toBe(text);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a slider drag is estimated once, 240 ms after its last step, and the old text stays meanwhile", async () => {
    const jpeg = prefsOf({ defaultImage: { type: "image", format: "jpeg", quality: 85, maxDimension: null } });
    await mountDialog([item("a", "a.png")], jpeg, ({ options }) => ({ bytes: (options as { quality: number }).quality * 10, before: 1000 }));
    await openFor(["a"]);
    await wait(240);
    expect(estimateLine()?.textContent).toBe("~850 B (-15%)");
    const slider = screen.getByRole("slider", { name: "Quality" });
    for (const q of [70, 55, 40]) {
      fireEvent.change(slider, { target: { value: String(q) } });
      await wait(100);
    }
    expect(fake.callsOf("estimate_conversion")).toHaveLength(1);
    expect(estimateLine()?.textContent).toBe("~850 B (-15%)");
    expect(screen.getByRole("status")).toBeTruthy();
    await wait(139);
    expect(fake.callsOf("estimate_conversion")).toHaveLength(1);
    await wait(1);
    expect(fake.callsOf("estimate_conversion").map((c) => c.args)).toEqual([
      { id: "a", options: { type: "image", format: "jpeg", quality: 85, maxDimension: null } },
      { id: "a", options: { type: "image", format: "jpeg", quality: 40, maxDimension: null } },
    ]);
    expect(estimateLine()?.textContent).toBe("~400 B (-60%)");
  });

  it.each([
    { late: "answer", settle: (c: { resolve: (v: unknown) => void }) => c.resolve({ bytes: 1, before: 1000 }) },
    { late: "failure", settle: (c: { reject: (e: unknown) => void }) => c.reject("Item not found") },
  ])("a late $late of an older change is dropped", async ({ settle }) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mountDialog([item("a", "a.png")], prefsOf(), null);
    await openFor(["a"]);
    await wait(240);
    await chooseFormat("PNG");
    await wait(240);
    const [old, current] = fake.callsOf("estimate_conversion");
    current.resolve({ bytes: 2048, before: 1024 });
    await flush();
    act(() => settle(old));
    await flush();
    expect(estimateLine()?.textContent).toBe("~2.0 KB (+100%)");
  });

  it("a failed estimate takes the row away", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mountDialog([item("a", "a.png")], prefsOf(), () => Promise.reject("Item has no source path"));
    await openFor(["a"]);
    await wait(240);
    expect(estimateLine()).toBeNull();
  });
});

describe("loads belong to their opening", SLOW, () => {
  it("a stash answer of an earlier opening changes nothing", async () => {
    fake = installFakeBridge("main");
    fake.answer("get_preferences", () => prefsOf());
    render(<ConvertDialog />);
    await openFor(["a"]);
    await openFor(["b"]);
    const [first, second] = fake.callsOf("get_stash_items");
    second.resolve([item("a", "a.png"), item("b", "b.png")]);
    await flush();
    first.resolve([item("a", "a.png"), item("b", "b.png")]);
    await flush();
    expect(screen.getByRole("heading").textContent).toBe("Convert b.png");
  });
});

describe("running", SLOW, () => {
  const convertButton = () => within(dialog()).getByRole("button", { name: /^Convert(ing…)?$/ });

  it("a double Convert sends one command with every requested id; acceptance closes the dialog", async () => {
    await mountDialog([item("a", "a.png"), item("b", "b.png")]);
    await openFor(["b", "gone", "a"]);
    fireEvent.click(convertButton());
    fireEvent.click(convertButton());
    await flush();
    const calls = fake.callsOf("convert_stash_items");
    expect(calls.map((c) => c.args.ids)).toEqual([["b", "gone", "a"]]);
    expect(convertButton().textContent).toBe("Converting…");
    expect((convertButton() as HTMLButtonElement).disabled).toBe(true);
    calls[0].resolve("job-1");
    await flush();
    expect(ConvertDialogStore.getState().open).toBe(false);
  });

  it("a refused run leaves the dialog open with its choices and tells only the console", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await mountDialog([item("a", "a.png")]);
    fake.answer("convert_stash_items", () => Promise.reject("No items to convert"));
    await openFor(["a"]);
    await chooseFormat("GIF");
    fireEvent.click(convertButton());
    await flush();
    expect(ConvertDialogStore.getState().open).toBe(true);
    expect(formatButton().textContent).toBe("GIF");
    expect(convertButton().textContent).toBe("Convert");
    expect(errors).toHaveBeenCalledWith("convert_stash_items failed", "No items to convert");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a run answering after the dialog was reopened for other items leaves the new opening alone", async () => {
    await mountDialog([item("a", "a.png"), item("b", "b.png")]);
    await openFor(["a"]);
    fireEvent.click(convertButton());
    await flush();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Cancel" }));
    await openFor(["b"]);
    expect((convertButton() as HTMLButtonElement).disabled).toBe(false);
    fake.callsOf("convert_stash_items")[0].resolve("job-1");
    await flush();
    expect(ConvertDialogStore.getState().open).toBe(true);
    expect(screen.getByRole("heading").textContent).toBe("Convert b.png");
    expect(convertButton().textContent).toBe("Convert");
  });
});

describe("a resize from the dock starts with Resize on", SLOW, () => {
  const image = (format: "webp" | "jpeg" | "png" | "gif", quality: number, maxDimension: number | null) =>
    ({ type: "image", format, quality, maxDimension }) as const;
  it.each([
    { name: "photo.jpg", def: image("webp", 70, null), options: image("jpeg", 85, 2048) },
    { name: "photo.JPEG", def: image("jpeg", 60, 1600), options: image("jpeg", 60, 1600) },
    { name: "photo.png", def: image("webp", 70, 1200), options: image("png", 85, 1200) },
    { name: "anim.gif", def: image("webp", 70, null), options: image("gif", 85, 2048) },
    { name: "pic.webp", def: image("webp", 70, null), options: image("webp", 70, 2048) },
    { name: "scan.bmp", def: image("webp", 70, null), options: image("webp", 70, 2048) },
  ])("$name over the default $def.format runs $options", async ({ name, def, options }) => {
    await mountDialog([item("a", name)], prefsOf({ defaultImage: def }));
    await openFor(["a"], "resize");
    expect(screen.getByRole("switch", { name: "Resize" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Convert" }));
    await flush();
    expect(optionsSent()).toEqual([options]);
  });

  it("a plain Convert... keeps the default", async () => {
    await mountDialog([item("a", "photo.jpg")]);
    await openFor(["a"], "convert");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Convert" }));
    await flush();
    expect(optionsSent()).toEqual([image("webp", 85, null)]);
  });
});
