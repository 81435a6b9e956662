// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ContextMenuActionId, ContextMenuSettings, Preferences } from "../src/bridge/records";
import { usePreferences } from "../src/stores/preferences";
import { ContextMenuEditor } from "../src/views/settings/tabs/ContextMenuEditor";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { SLOW, flush, settingsPageHooks } from "./support/pageTest";
import { prefsWith } from "./support/preferences";

let fake: FakeBridge;
settingsPageHooks();

// The editor under the tab contract, as a tab of the settings view holds it.
function Host() {
  const { prefs, update } = usePreferences();
  if (!prefs) return null;
  return <ContextMenuEditor prefs={prefs} update={(groups) => void update({ ...prefs, ...groups }).catch(() => {})} />;
}

function stored(contextMenu: ContextMenuSettings): Preferences {
  return { ...prefsWith(0.9), contextMenu };
}

async function mount(prefs: Preferences) {
  fake = installFakeBridge("main");
  fake.answer("get_preferences", () => structuredClone(prefs));
  fake.answer("update_preferences", () => null);
  render(<Host />);
  await flush();
}

const written = () => fake.callsOf("update_preferences").map((c) => (c.args as { prefs: Preferences }).prefs);
const menuList = () => screen.getByRole("list", { name: "Right-click menu" });
const rows = () => within(menuList()).getAllByRole("listitem");
const rowTexts = () => screen.queryByRole("list", { name: "Right-click menu" }) && rows().map((r) => r.textContent?.replace("⋮⋮", ""));
const row = (text: string) => rows().find((r) => r.textContent?.includes(text)) as HTMLElement;
const inRow = (text: string, button: string) => within(row(text)).getByRole("button", { name: button }) as HTMLButtonElement;
const preview = () => within(screen.getByRole("list", { name: "Preview" })).getAllByRole("listitem").map((r) => r.textContent);
const grip = (text: string) => row(text).querySelector("[draggable]") as HTMLElement;

// A stand-in for the drag's data, which jsdom does not have.
function transfer() {
  const data = new Map<string, string>();
  return {
    setData: (type: string, value: string) => data.set(type, value),
    getData: (type: string) => data.get(type) ?? "",
    dropEffect: "none",
    effectAllowed: "all",
    types: [] as string[],
  };
}

function dragOnto(from: string, onto: string) {
  const dt = transfer();
  fireEvent.dragStart(grip(from), { dataTransfer: dt });
  fireEvent.dragEnter(row(onto), { dataTransfer: dt });
  fireEvent.dragOver(row(onto), { dataTransfer: dt });
  fireEvent.drop(row(onto), { dataTransfer: dt });
  fireEvent.dragEnd(grip(from), { dataTransfer: dt });
  return dt;
}

const ABC: ContextMenuActionId[] = ["open", "convert", "extract"];
const ALL: ContextMenuActionId[] = [
  "open", "convert", "resize", "removeMetadata", "compress", "extract", "duplicate", "release",
  "deleteFile", "revealInFolder", "copyPath", "share", "email", "moveLeft", "moveRight",
];
const DEFAULTS: ContextMenuActionId[] = ["open", "convert", "extract", "moveLeft", "moveRight", "duplicate", "release", "deleteFile"];

describe("each edit writes the whole record with the contextMenu group changed", SLOW, () => {
  it.each([
    { edit: "switch off More", start: { actions: ABC, showMore: true }, act: () => fireEvent.click(screen.getByRole("switch", { name: /Show "More…" entry/ })), changed: { actions: ABC, showMore: false } },
    { edit: "remove the middle one", start: { actions: ABC, showMore: true }, act: () => fireEvent.click(inRow("Convert", "Remove from menu")), changed: { actions: ["open", "extract"] } },
    { edit: "a chip is appended", start: { actions: ABC, showMore: true }, act: () => fireEvent.click(screen.getByRole("button", { name: "Copy Path" })), changed: { actions: [...ABC, "copyPath"] } },
    { edit: "move down", start: { actions: ABC, showMore: true }, act: () => fireEvent.click(inRow("Open", "Move down")), changed: { actions: ["convert", "open", "extract"] } },
    { edit: "move up", start: { actions: ABC, showMore: true }, act: () => fireEvent.click(inRow("Extract", "Move up")), changed: { actions: ["open", "extract", "convert"] } },
    { edit: "reset keeps More off", start: { actions: ABC, showMore: false }, act: () => fireEvent.click(screen.getByRole("button", { name: "Reset to defaults" })), changed: { actions: DEFAULTS, showMore: false } },
    { edit: "reset with the defaults stored writes them again", start: { actions: DEFAULTS, showMore: true }, act: () => fireEvent.click(screen.getByRole("button", { name: "Reset to defaults" })), changed: { actions: DEFAULTS } },
    { edit: "an unknown name goes with the first edit", start: { actions: ["open", "unknown", "convert"], showMore: true }, act: () => fireEvent.click(inRow("Open", "Move down")), changed: { actions: ["convert", "open"] } },
    { edit: "drag the first of three onto the last", start: { actions: ABC, showMore: true }, act: () => dragOnto("Open", "Extract"), changed: { actions: ["convert", "open", "extract"] } },
    { edit: "drag the last of three onto the first", start: { actions: ABC, showMore: true }, act: () => dragOnto("Extract", "Open"), changed: { actions: ["extract", "open", "convert"] } },
    { edit: "drag a row onto itself", start: { actions: ABC, showMore: true }, act: () => dragOnto("Convert", "Convert"), changed: { actions: ABC } },
  ] as { edit: string; start: ContextMenuSettings; act: () => void; changed: ContextMenuSettings }[])("$edit", async ({ start, act: action, changed }) => {
    const before = stored(start);
    await mount(before);
    action();
    await flush();
    expect(written()).toEqual([{ ...before, contextMenu: { ...before.contextMenu, ...changed } }]);
  });
});

describe("drag and drop", SLOW, () => {
  it("entering the list below the rows drops at the end, with the marker there while dragging", async () => {
    await mount(stored({ actions: ABC, showMore: true }));
    const dt = transfer();
    fireEvent.dragStart(grip("Open"), { dataTransfer: dt });
    expect(dt.getData("text/plain")).toBe("open");
    expect(dt.effectAllowed).toBe("move");
    fireEvent.dragEnter(menuList(), { dataTransfer: dt });
    expect(menuList().lastElementChild?.hasAttribute("data-drop-marker")).toBe(true);
    fireEvent.drop(menuList(), { dataTransfer: dt });
    await flush();
    expect(written().map((p) => p.contextMenu?.actions)).toEqual([["convert", "extract", "open"]]);
    expect(menuList().querySelector("[data-drop-marker]")).toBeNull();
  });

  it("a drag from outside the list is refused, and one that ends without a drop writes nothing", async () => {
    await mount(stored({ actions: ABC, showMore: true }));
    const outside = transfer();
    const over = fireEvent.dragOver(row("Convert"), { dataTransfer: outside });
    expect(over).toBe(true); // not cancelled: no drop is offered
    fireEvent.drop(row("Convert"), { dataTransfer: outside });

    const dt = transfer();
    fireEvent.dragStart(grip("Open"), { dataTransfer: dt });
    fireEvent.dragOver(row("Extract"), { dataTransfer: dt });
    expect(row("Extract").querySelector("[data-drop-marker]")).not.toBeNull();
    fireEvent.dragEnd(grip("Open"), { dataTransfer: dt });
    fireEvent.drop(row("Extract"), { dataTransfer: dt });
    await flush();
    expect(written()).toEqual([]);
    expect(menuList().querySelector("[data-drop-marker]")).toBeNull();
  });
});

describe("what the editor shows", SLOW, () => {
  it.each([
    {
      state: "a stored unknown name",
      start: { actions: ["open", "unknown", "deleteFile"], showMore: true },
      rows: ["Open", "Delete File"],
      note: null,
      preview: ["Open", "Delete File", "More…"],
    },
    { state: "every action, More on", start: { actions: ALL, showMore: true }, rows: ALL.length, note: "Every action is already in your menu.", preview: ALL.length },
    { state: "empty, More on", start: { actions: [], showMore: true }, rows: null, note: "No actions in your menu yet — add one below.", preview: ["More…"] },
    { state: "empty, More off", start: { actions: [], showMore: false }, rows: null, note: "No actions in your menu yet — add one below.", preview: ["—"] },
    { state: "no group stored", start: undefined, rows: ["Open", "Convert", "Extract", "Move left", "Move right", "Duplicate", "Release", "Delete File"], note: null, preview: 9 },
  ] as { state: string; start: ContextMenuSettings | undefined; rows: string[] | number | null; note: string | null; preview: string[] | number }[])(
    "$state",
    async ({ start, rows: expectedRows, note, preview: expectedPreview }) => {
      await mount({ ...prefsWith(0.9), contextMenu: start });
      const shown = rowTexts();
      if (typeof expectedRows === "number") expect(shown).toHaveLength(expectedRows);
      else expect(shown).toEqual(expectedRows);
      if (note) expect(screen.getByText(note)).toBeTruthy();
      if (typeof expectedPreview === "number") expect(preview()).toHaveLength(expectedPreview);
      else expect(preview()).toEqual(expectedPreview);
    },
  );

  it("chips are the hidden actions in catalogue order", async () => {
    await mount(stored({ actions: ["moveRight", "open", "email", "convert", "release", "extract", "share"], showMore: true }));
    const chips = screen.getAllByRole("button").filter((b) => b.textContent?.startsWith("+"));
    expect(chips.map((b) => b.textContent?.slice(1))).toEqual([
      "Resize…", "Remove Metadata", "Compress to ZIP", "Duplicate", "Delete File", "Reveal in Finder / Explorer", "Copy Path", "Move left",
    ]);
  });

  it.each([
    { rows: ABC, first: "Open", last: "Extract" },
    { rows: ["open"] as ContextMenuActionId[], first: "Open", last: "Open" },
  ])("move up is off on the first row and move down on the last ($rows)", async ({ rows: actions, first, last }) => {
    await mount(stored({ actions, showMore: true }));
    expect(inRow(first, "Move up").disabled).toBe(true);
    expect(inRow(last, "Move down").disabled).toBe(true);
    if (actions.length > 1) {
      expect(inRow(first, "Move down").disabled).toBe(false);
      expect(inRow(last, "Move up").disabled).toBe(false);
    }
  });

  it("the preview follows the list at once and marks the destructive actions", async () => {
    await mount(stored({ actions: ["open", "release"], showMore: false }));
    fireEvent.click(screen.getByRole("button", { name: "Delete File" }));
    await flush();
    expect(preview()).toEqual(["Open", "Release", "Delete File"]);
    const items = within(screen.getByRole("list", { name: "Preview" })).getAllByRole("listitem");
    expect(items.map((i) => i.className.includes("text-danger"))).toEqual([false, true, true]);
  });
});

describe("a refused write", SLOW, () => {
  it("puts the old list back with no message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mount(stored({ actions: ABC, showMore: true }));
    fake.answer("update_preferences", () => Promise.reject("disk full"));
    fireEvent.click(inRow("Convert", "Remove from menu"));
    await flush();
    expect(written()).toHaveLength(1);
    expect(rowTexts()).toEqual(["Open", "Convert", "Extract"]);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
