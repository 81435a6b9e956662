// @vitest-environment jsdom
import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Preferences, StashStats } from "../src/bridge/records";
import type { FakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";
import { button, choose, dropdown, flush, mountSettings, slide, slider, SLOW, toggle, useSettingsPageTests, writtenPrefs } from "./support/settingsPage";

let fake: FakeBridge;

useSettingsPageTests();

type Tab = "Activation" | "Dock" | "Advanced";
type Groups = { [G in keyof Preferences]?: Partial<Preferences[G]> };

/** The test record with some fields of some groups replaced. */
function stored(groups: Groups = {}): Preferences {
  const base = prefsWith(0.94);
  const out = { ...base } as Record<string, unknown>;
  for (const [group, fields] of Object.entries(groups)) {
    out[group] = { ...(base as unknown as Record<string, object>)[group], ...fields };
  }
  return out as unknown as Preferences;
}

const STATS: StashStats = { count: 3, totalBytes: 1_572_864, stagingRoot: "/stash" };

/** The settings view on `tab` over `prefs`; the core takes every write. */
async function mountTab(tab: Tab, prefs: Preferences, stats: () => unknown = () => STATS) {
  fake = await mountSettings(prefs, { get_stash_stats: stats, open_stash_folder: () => null });
  fireEvent.click(screen.getByRole("tab", { name: tab }));
  await flush();
}

const written = () => writtenPrefs(fake);
const toasts = () => fake.emitted.filter((e) => e.event === "dock-notify");
const recorder = () => button("Press a key…");
const down = (code: string) => fireEvent.keyDown(document.body, { code, key: code });
const up = (code: string) => fireEvent.keyUp(document.body, { code, key: code });
const record = (...codes: string[]) => {
  fireEvent.click(recorder());
  for (const code of codes) down(code);
  for (const code of [...codes].reverse()) up(code);
};
const openPill = () => fireEvent.click(button(/Pill interaction/));
const hint = (text: string) => screen.queryByText(text);

interface Row {
  tab: Tab;
  control: string;
  start?: Groups;
  act: () => void;
  changed: Groups;
}

const ROWS: Row[] = [
  // Activation
  {
    tab: "Activation",
    control: "Enable dwell edge on after the clutch key",
    act: () => fireEvent.click(toggle("Enable dwell edge")),
    changed: { activation: { enabledTriggers: ["clutchKey", "dwellEdge"] } },
  },
  {
    tab: "Activation",
    control: "Enable clutch key off keeps the dwell edge and the clutch key",
    start: { activation: { enabledTriggers: ["clutchKey", "dwellEdge"] } },
    act: () => fireEvent.click(toggle("Enable clutch key")),
    changed: { activation: { enabledTriggers: ["dwellEdge"] } },
  },
  {
    tab: "Activation",
    control: "Enable clutch key on appends it",
    start: { activation: { enabledTriggers: ["dwellEdge"] } },
    act: () => fireEvent.click(toggle("Enable clutch key")),
    changed: { activation: { enabledTriggers: ["dwellEdge", "clutchKey"] } },
  },
  {
    tab: "Activation",
    control: "Enable dwell edge off leaves both off",
    start: { activation: { enabledTriggers: ["dwellEdge"] } },
    act: () => fireEvent.click(toggle("Enable dwell edge")),
    changed: { activation: { enabledTriggers: [] } },
  },
  {
    tab: "Activation",
    control: "Clutch key: Alt alone",
    act: () => record("AltLeft"),
    changed: { activation: { clutchKey: "AltLeft" } },
  },
  {
    tab: "Activation",
    control: "Clutch key: a combination ending in a key",
    act: () => record("ControlLeft", "KeyD"),
    changed: { activation: { clutchKey: "ControlLeft+KeyD" } },
  },
  {
    tab: "Activation",
    control: "Hide dock in fullscreen apps off",
    act: () => fireEvent.click(toggle("Hide dock in fullscreen apps")),
    changed: { activation: { suppressInFullscreen: false } },
  },
  // Dock
  {
    tab: "Dock",
    control: "Position mode → Follow cursor",
    act: () => choose("Position mode", "Follow cursor"),
    changed: { dropZone: { positionMode: "cursor" } },
  },
  {
    tab: "Dock",
    control: "Position mode → Floating dock",
    start: { dropZone: { positionMode: "cursor" } },
    act: () => choose("Position mode", "Floating dock"),
    changed: { dropZone: { positionMode: "edge" } },
  },
  {
    tab: "Dock",
    control: "Screen edge → Bottom sets the dwell edge too, in one write",
    start: { dropZone: { edgeSide: "top" }, activation: { dwellEdge: "left" } },
    act: () => choose("Screen edge", "Bottom"),
    changed: { dropZone: { edgeSide: "bottom" }, activation: { dwellEdge: "bottom" } },
  },
  {
    tab: "Dock",
    control: "Screen edge → Bottom when already stored writes it again",
    start: { activation: { dwellEdge: "left" } },
    act: () => choose("Screen edge", "Bottom"),
    changed: { activation: { dwellEdge: "bottom" } },
  },
  {
    tab: "Dock",
    control: "Position along edge → End",
    act: () => choose("Position along edge", "End"),
    changed: { dropZone: { edgeAlignment: "end" } },
  },
  {
    tab: "Dock",
    control: "Distance from edge → 0",
    act: () => slide("Distance from edge", 0),
    changed: { dropZone: { edgeDistancePx: 0 } },
  },
  {
    tab: "Dock",
    control: "Drop behavior → Copy",
    act: () => choose("Drop behavior", "Copy (keep original)"),
    changed: { dropZone: { dragInMode: "copy" } },
  },
  {
    tab: "Dock",
    control: "When empty → Show a peek strip",
    act: () => choose("When empty", "Show a peek strip"),
    changed: { dropZone: { hideBehavior: "peek" } },
  },
  {
    tab: "Dock",
    control: "Toggle hotkey → Ctrl+Alt+K",
    act: () => record("ControlLeft", "AltLeft", "KeyK"),
    changed: { dropZone: { toggleHotkey: "ControlLeft+AltLeft+KeyK" } },
  },
  {
    tab: "Dock",
    control: "Filename tooltip delay → 650",
    act: () => {
      openPill();
      slide("Filename tooltip delay", 650);
    },
    changed: { dropZone: { tooltipDelayMs: 650 } },
  },
  {
    tab: "Dock",
    control: "Expand modifier → None",
    act: () => {
      openPill();
      choose("Expand modifier", "None");
    },
    changed: { dropZone: { quicklookModifier: "none" } },
  },
  {
    tab: "Dock",
    control: "Multi-select modifier → Command / Win",
    act: () => {
      openPill();
      choose("Multi-select modifier", "Command / Win");
    },
    changed: { dropZone: { multiSelectModifier: "command" } },
  },
  {
    tab: "Dock",
    control: "Stash slot limit → 35",
    act: () => slide("Stash slot limit", 35),
    changed: { general: { stashSlotLimit: 35 } },
  },
  {
    tab: "Dock",
    control: "Stash slot limit moved from a stored 80",
    start: { general: { stashSlotLimit: 80 } },
    act: () => slide("Stash slot limit", 49),
    changed: { general: { stashSlotLimit: 49 } },
  },
  // Advanced
  {
    tab: "Advanced",
    control: "Dwell threshold → 650",
    start: { activation: { enabledTriggers: ["dwellEdge"] } },
    act: () => slide("Dwell threshold", 650),
    changed: { activation: { dwellThresholdMs: 650 } },
  },
  {
    tab: "Advanced",
    control: "Drag distance → 12",
    act: () => slide("Drag distance", 12),
    changed: { activation: { dragDistanceThreshold: 12 } },
  },
  {
    tab: "Advanced",
    control: "Dwell zone thickness → 0",
    start: { activation: { enabledTriggers: ["clutchKey", "dwellEdge"] } },
    act: () => slide("Dwell zone thickness", 0),
    changed: { activation: { edgeMarginPx: 0 } },
  },
  {
    tab: "Advanced",
    control: "Auto-clear after → 0",
    act: () => slide("Auto-clear after", 0),
    changed: { general: { stashTtlHours: 0 } },
  },
];

describe("every control writes the whole record with only its own fields changed", SLOW, () => {
  it.each(ROWS)("$tab: $control", async ({ tab, start = {}, act: action, changed }) => {
    const before = stored(start);
    await mountTab(tab, before);
    action();
    await flush();
    const after = structuredClone(before) as unknown as Record<string, Record<string, unknown>>;
    for (const [group, fields] of Object.entries(changed)) Object.assign(after[group], fields);
    expect(written()).toEqual([after]);
    expect(toasts()).toEqual([]);
  });
});

describe("Activation tab", SLOW, () => {
  it("switching the clutch key off hides its recorder and keeps the combination; on shows it again", async () => {
    await mountTab("Activation", stored({ activation: { clutchKey: "ControlLeft+KeyJ" } }));
    expect(recorder().textContent).toBe("CtrlJ");
    fireEvent.click(toggle("Enable dwell edge"));
    fireEvent.click(toggle("Enable clutch key"));
    await flush();
    expect(screen.queryByRole("button", { name: "Press a key…" })).toBeNull();
    expect(written().map((p) => [p.activation.enabledTriggers, p.activation.clutchKey])).toEqual([
      [["clutchKey", "dwellEdge"], "ControlLeft+KeyJ"],
      [["dwellEdge"], "ControlLeft+KeyJ"],
    ]);
    fireEvent.click(toggle("Enable clutch key"));
    await flush();
    expect(recorder().textContent).toBe("CtrlJ");
  });

  it("an empty clutch key shows the placeholder", async () => {
    await mountTab("Activation", stored({ activation: { clutchKey: "" } }));
    expect(recorder().textContent).toBe("Press a key…");
  });
});

describe("Dock tab", SLOW, () => {
  it.each(["Top (coming soon)", "Left (coming soon)", "Right (coming soon)"])(
    "%s writes nothing, shows one toast and keeps showing the stored edge",
    async (edge) => {
      await mountTab("Dock", stored());
      choose("Screen edge", edge);
      await flush();
      expect(written()).toEqual([]);
      expect(toasts()).toEqual([
        {
          event: "dock-notify",
          payload: {
            kind: "info",
            title: "Other edges coming soon",
            message:
              "Top, Left, and Right edges need a vertical pill layout that's still in progress. The dock stays on the bottom edge for now.",
          },
        },
      ]);
      expect(dropdown("Screen edge").textContent).toBe("Bottom");
      expect(screen.getByRole("img", { name: "Dock on bottom edge" })).toBeTruthy();
    },
  );

  it("the edge picture follows a stored edge other than bottom", async () => {
    await mountTab("Dock", stored({ dropZone: { edgeSide: "left" } }));
    expect(screen.getByRole("img", { name: "Dock on left edge" })).toBeTruthy();
    expect(dropdown("Screen edge").textContent).toBe("Left (coming soon)");
  });

  it("Follow cursor hides the edge, alignment and distance rows and keeps their values", async () => {
    await mountTab("Dock", stored({ dropZone: { edgeAlignment: "end", edgeDistancePx: 30 } }));
    choose("Position mode", "Follow cursor");
    await flush();
    expect(screen.queryByRole("combobox", { name: "Screen edge" })).toBeNull();
    expect(screen.queryByRole("combobox", { name: "Position along edge" })).toBeNull();
    expect(screen.queryByRole("slider", { name: "Distance from edge" })).toBeNull();
    choose("Position mode", "Floating dock");
    await flush();
    expect(dropdown("Position along edge").textContent).toBe("End");
    expect(slider("Distance from edge").value).toBe("30");
    expect(written().map((p) => [p.dropZone.positionMode, p.dropZone.edgeAlignment, p.dropZone.edgeDistancePx])).toEqual([
      ["cursor", "end", 30],
      ["edge", "end", 30],
    ]);
  });

  it("a stored slot limit of 80 shows at 50 without a write", async () => {
    await mountTab("Dock", stored({ general: { stashSlotLimit: 80 } }));
    await flush();
    expect(slider("Stash slot limit").value).toBe("50");
    expect(slider("Stash slot limit").getAttribute("aria-valuetext")).toBe("50");
    expect(written()).toEqual([]);
  });

  it("shows the defaults for fields the record leaves out", async () => {
    await mountTab("Dock", stored());
    openPill();
    expect(dropdown("Position along edge").textContent).toBe("Center");
    expect(slider("Distance from edge").value).toBe("12");
    expect(dropdown("Drop behavior").textContent).toBe("Move (remove original)");
    expect(slider("Filename tooltip delay").getAttribute("aria-valuetext")).toBe("300ms");
    expect(dropdown("Expand modifier").textContent).toBe("Shift");
    expect(dropdown("Multi-select modifier").textContent).toBe("Shift");
    expect(written()).toEqual([]);
  });

  it("a lone key or a lone modifier leaves the toggle hotkey recording; a modifier and a key records", async () => {
    await mountTab("Dock", stored());
    record("KeyA");
    record("ShiftLeft");
    await flush();
    expect(written()).toEqual([]);
    expect(recorder().dataset.recording).toBe("true");
    down("ShiftLeft");
    down("KeyA");
    await flush();
    expect(written().map((p) => p.dropZone.toggleHotkey)).toEqual(["ShiftLeft+KeyA"]);
    expect(recorder().dataset.recording).toBeUndefined();
  });

  it("the hints of Drop behavior and When empty follow the stored value", async () => {
    await mountTab("Dock", stored());
    expect(hint("The source file is removed once it's safely staged in the dock.")).not.toBeNull();
    expect(hint("The dock vanishes completely after it auto-hides.")).not.toBeNull();
    choose("Drop behavior", "Copy (keep original)");
    choose("When empty", "Show a peek strip");
    await flush();
    expect(hint("The original file stays exactly where it was.")).not.toBeNull();
    expect(hint("The dock collapses to a thin accent bar you can hover to bring it back.")).not.toBeNull();
  });

  it("the Pill interaction panel starts collapsed and opens and closes on a click", async () => {
    await mountTab("Dock", stored());
    const panel = button(/Pill interaction/);
    expect(panel.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByRole("slider", { name: "Filename tooltip delay" })).toBeNull();
    fireEvent.click(panel);
    expect(panel.getAttribute("aria-expanded")).toBe("true");
    expect(slider("Filename tooltip delay")).toBeTruthy();
    fireEvent.click(panel);
    expect(screen.queryByRole("slider", { name: "Filename tooltip delay" })).toBeNull();
  });
});

describe("Advanced tab", SLOW, () => {
  it.each([
    { hours: 0, text: "0 (Never)" },
    { hours: 24, text: "24 h" },
    { hours: 168, text: "168 h" },
  ])("auto-clear at $hours shows $text", async ({ hours, text }) => {
    await mountTab("Advanced", stored({ general: { stashTtlHours: hours } }));
    expect(slider("Auto-clear after").getAttribute("aria-valuetext")).toBe(text);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("an unset auto-clear shows the default of 24 h", async () => {
    await mountTab("Advanced", stored());
    expect(slider("Auto-clear after").value).toBe("24");
  });

  it("without the dwell edge its two sliders are disabled with the hint; Drag distance stays usable", async () => {
    await mountTab("Advanced", stored());
    expect(slider("Dwell threshold").disabled).toBe(true);
    expect(slider("Dwell zone thickness").disabled).toBe(true);
    expect(slider("Drag distance").disabled).toBe(false);
    expect(screen.getAllByText("Enable dwell edge in Activation to use this.")).toHaveLength(2);
  });

  it("with the dwell edge its sliders are usable and show their own hints", async () => {
    await mountTab("Advanced", stored({ activation: { enabledTriggers: ["dwellEdge"] } }));
    expect(slider("Dwell threshold").disabled).toBe(false);
    expect(slider("Dwell zone thickness").disabled).toBe(false);
    expect(screen.queryByText("Enable dwell edge in Activation to use this.")).toBeNull();
    expect(hint("Pause this long at the edge before the dock appears.")).not.toBeNull();
  });

  it("shows the stats as count and size; 1,572,864 bytes read 1.5 MB", async () => {
    await mountTab("Advanced", stored());
    // A value named by its row, not a bare span: a screen reader reads it with its label.
    expect(screen.getByRole("status", { name: "Items in stash" }).textContent).toBe("3 items, 1.5 MB");
    expect(button("Clear stash").disabled).toBe(false);
  });

  it("before any stats, and after a failed ask, the row shows … and Clear stash is disabled", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mountTab("Advanced", stored(), () => Promise.reject("busy"));
    expect(screen.getByText("…")).toBeTruthy();
    expect(button("Clear stash").disabled).toBe(true);
  });

  it("a failed refresh keeps the last stats", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mountTab("Advanced", stored());
    fake.answer("get_stash_stats", () => Promise.reject("busy"));
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(screen.getByText("3 items, 1.5 MB")).toBeTruthy();
  });

  it("an empty stash disables Clear stash", async () => {
    await mountTab("Advanced", stored(), () => ({ count: 0, totalBytes: 0, stagingRoot: "/stash" }));
    expect(screen.getByText("0 items, 0 B")).toBeTruthy();
    expect(button("Clear stash").disabled).toBe(true);
    fireEvent.click(button("Clear stash"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("confirming closes the dialog before the reply; stash-changed then shows the new count", async () => {
    await mountTab("Advanced", stored());
    fireEvent.click(button("Clear stash"));
    await flush();
    const dialog = screen.getByRole("dialog", { name: "Clear the stash?" });
    expect(within(dialog).getByText("3 items (1.5 MB) will be permanently removed.")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Clear stash" }));
    await flush();
    expect(screen.queryByRole("dialog")).toBeNull();
    const [call] = fake.callsOf("clear_stash");
    expect(call).toBeDefined();

    fake.answer("get_stash_stats", () => ({ count: 0, totalBytes: 0, stagingRoot: "/stash" }));
    call.resolve(null);
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(screen.getByText("0 items, 0 B")).toBeTruthy();
    expect(button("Clear stash").disabled).toBe(true);
  });

  it.each([
    { way: "Cancel", close: () => fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" })) },
    { way: "Escape", close: () => fireEvent.keyDown(document.body, { key: "Escape", code: "Escape" }) },
    { way: "a click outside the panel", close: () => fireEvent.click(document.querySelector("[data-modal-backdrop]")!) },
  ])("$way closes the dialog and clears nothing", async ({ close }) => {
    await mountTab("Advanced", stored());
    fireEvent.click(button("Clear stash"));
    await flush();
    expect(screen.getByRole("dialog")).toBeTruthy();
    close();
    await flush();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fake.callsOf("clear_stash")).toEqual([]);
  });

  it("Reveal opens the stash folder; a failure shows nothing", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await mountTab("Advanced", stored());
    fireEvent.click(button("Reveal"));
    await flush();
    expect(fake.callsOf("open_stash_folder")).toHaveLength(1);
    fake.answer("open_stash_folder", () => Promise.reject("no file manager"));
    fireEvent.click(button("Reveal"));
    await flush();
    expect(fake.callsOf("open_stash_folder")).toHaveLength(2);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(errors).toHaveBeenCalled();
  });

  it("stops listening to stash-changed when the tab is left", async () => {
    await mountTab("Advanced", stored());
    const asks = fake.callsOf("get_stash_stats").length;
    fireEvent.click(screen.getByRole("tab", { name: "Dock" }));
    await flush();
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(fake.callsOf("get_stash_stats")).toHaveLength(asks);
  });
});

describe("a refused write puts the old value back with no message", SLOW, () => {
  it.each([
    {
      kind: "toggle",
      tab: "Activation" as Tab,
      act: () => fireEvent.click(toggle("Hide dock in fullscreen apps")),
      shown: () => toggle("Hide dock in fullscreen apps").getAttribute("aria-checked"),
      old: "true",
    },
    {
      kind: "dropdown",
      tab: "Dock" as Tab,
      act: () => choose("Drop behavior", "Copy (keep original)"),
      shown: () => dropdown("Drop behavior").textContent,
      old: "Move (remove original)",
    },
    {
      kind: "slider",
      tab: "Advanced" as Tab,
      act: () => slide("Drag distance", 20),
      shown: () => slider("Drag distance").value,
      old: "5",
    },
    {
      kind: "recorder",
      tab: "Dock" as Tab,
      act: () => record("ControlLeft", "KeyQ"),
      shown: () => recorder().textContent,
      old: "CtrlShiftS",
    },
  ])("$kind on the $tab tab", async ({ tab, act: action, shown, old }) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await mountTab(tab, stored());
    fake.answer("update_preferences", () => Promise.reject("disk full"));
    action();
    await flush();
    expect(written()).toHaveLength(1);
    expect(shown()).toBe(old);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(toasts()).toEqual([]);
    expect(errors).toHaveBeenCalled();
  });
});
