// @vitest-environment jsdom
import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { GeneralSettings, Preferences } from "../src/bridge/records";
import type { FakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";
import { button, choose, dropdown, flush, mountSettings, slide, slider, SLOW, toggle, useSettingsPageTests, writtenPrefs } from "./support/settingsPage";

let fake: FakeBridge;

useSettingsPageTests();

function stored(general: Partial<GeneralSettings>): Preferences {
  const base = prefsWith(0.937);
  return { ...base, general: { ...base.general, ...general } };
}

/** The settings view on its General tab over `prefs`. */
async function mountGeneral(prefs: Preferences, canUndo: () => unknown = () => false) {
  fake = await mountSettings(prefs, { undo_remove: () => true, can_undo: canUndo });
}

const written = () => writtenPrefs(fake);

describe("every General control writes the whole record with its own fields changed", SLOW, () => {
  it.each([
    {
      control: "Theme → Dark",
      start: {},
      act: () => choose("Theme", "Dark"),
      changed: { theme: "dark" },
    },
    { control: "accent Orange", start: {}, act: () => fireEvent.click(button("Orange")), changed: { customAccent: [255, 159, 10] } },
    {
      control: "accent Follow system accent",
      start: { customAccent: [255, 159, 10] },
      act: () => fireEvent.click(button("Follow system accent")),
      changed: { customAccent: null },
    },
    { control: "tint Lilac", start: {}, act: () => fireEvent.click(button("Lilac")), changed: { customTint: [200, 160, 235] } },
    {
      control: "tint None keeps the strength",
      start: { customTint: [200, 160, 235], customTintStrength: 0.25 },
      act: () => fireEvent.click(button("None")),
      changed: { customTint: null },
    },
    {
      control: "Tint strength to 30",
      start: { customTint: [200, 160, 235] },
      act: () => slide("Tint strength", 30),
      changed: { customTintStrength: 0.3 },
    },
    { control: "Background opacity up a step from 94", start: {}, act: () => slide("Background opacity", 95), changed: { backgroundOpacity: 0.95 } },
    { control: "Background opacity down a step from 94", start: {}, act: () => slide("Background opacity", 93), changed: { backgroundOpacity: 0.93 } },
    { control: "Reduce motion on", start: {}, act: () => fireEvent.click(toggle("Reduce motion")), changed: { reducedMotion: true } },
    {
      control: "Reduce motion off",
      start: { reducedMotion: true },
      act: () => fireEvent.click(toggle("Reduce motion")),
      changed: { reducedMotion: false },
    },
    { control: "Launch at login on", start: {}, act: () => fireEvent.click(toggle("Launch at login")), changed: { launchOnStartup: true } },
  ] as { control: string; start: Partial<GeneralSettings>; act: () => void; changed: Partial<GeneralSettings> }[])(
    "$control",
    async ({ start, act: action, changed }) => {
      const before = stored(start);
      await mountGeneral(before);
      action();
      await flush();
      expect(written()).toEqual([{ ...before, general: { ...before.general, ...changed } }]);
    },
  );
});

describe("percent sliders", SLOW, () => {
  it("0.937 shows as 94; each value reported while dragging is its own write", async () => {
    await mountGeneral(stored({}));
    expect(slider("Background opacity").value).toBe("94");
    expect(slider("Background opacity").getAttribute("aria-valuetext")).toBe("94%");
    for (const value of [95, 96, 97]) slide("Background opacity", value);
    await flush();
    expect(written().map((p) => p.general.backgroundOpacity)).toEqual([0.95, 0.96, 0.97]);
    expect(slider("Background opacity").value).toBe("97");
  });

  it("the tint strength row shows with a tint, at the default 18 when none is stored, and hides with None", async () => {
    await mountGeneral(stored({}));
    expect(screen.queryByRole("slider", { name: "Tint strength" })).toBeNull();
    fireEvent.click(button("Lilac"));
    await flush();
    expect(slider("Tint strength").value).toBe("18");
    fireEvent.click(button("None"));
    await flush();
    expect(screen.queryByRole("slider", { name: "Tint strength" })).toBeNull();
    expect(written().map((p) => [p.general.customTint, p.general.customTintStrength])).toEqual([
      [[200, 160, 235], undefined],
      [null, undefined],
    ]);
  });
});

describe("a refused write", SLOW, () => {
  it.each([
    { kind: "toggle", act: () => fireEvent.click(toggle("Reduce motion")), shown: () => toggle("Reduce motion").getAttribute("aria-checked"), old: "false" },
    { kind: "slider", act: () => slide("Background opacity", 60), shown: () => slider("Background opacity").value, old: "94" },
    {
      kind: "dropdown",
      act: () => choose("Theme", "Light"),
      shown: () => dropdown("Theme").textContent,
      old: "System",
    },
  ])("puts the old $kind value back with no message", async ({ act: action, shown, old }) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await mountGeneral(stored({}));
    fake.answer("update_preferences", () => Promise.reject("disk full"));
    action();
    await flush();
    expect(written()).toHaveLength(1);
    expect(shown()).toContain(old);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(errors).toHaveBeenCalled();
  });
});

describe("undo", SLOW, () => {
  it("is disabled until can_undo says yes, and asks again after an undo and on stash-changed", async () => {
    let answer = true;
    await mountGeneral(stored({}), () => answer);
    const undo = button("Undo") as HTMLButtonElement;
    expect(undo.disabled).toBe(false);

    answer = false;
    fireEvent.click(undo);
    await flush();
    expect(fake.callsOf("undo_remove")).toHaveLength(1);
    expect(undo.disabled).toBe(true);

    answer = true;
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(undo.disabled).toBe(false);
    expect(fake.callsOf("can_undo")).toHaveLength(3);
  });

  it("a failed undo does not ask again, and a failed ask keeps the last answer", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mountGeneral(stored({}), () => true);
    fake.answer("undo_remove", () => Promise.reject("slot empty"));
    fireEvent.click(button("Undo"));
    await flush();
    expect(fake.callsOf("can_undo")).toHaveLength(1);

    fake.answer("can_undo", () => Promise.reject("busy"));
    act(() => fake.send("stash-changed", []));
    await flush();
    expect((button("Undo") as HTMLButtonElement).disabled).toBe(false);
  });
});
