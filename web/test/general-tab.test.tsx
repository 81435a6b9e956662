// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { GeneralSettings, Preferences } from "../src/bridge/records";
import { setupTranslations } from "../src/i18n";
import { preferencesStore } from "../src/stores/preferences";
import { SettingsView } from "../src/views/settings/SettingsView";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";

let fake: FakeBridge;

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
  setupTranslations();
});
beforeEach(() => {
  vi.useFakeTimers();
  preferencesStore.setState({ prefs: undefined, loading: false });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The first render of the page's pieces is slow on a busy machine.
const SLOW = { timeout: 20_000 };

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

function stored(general: Partial<GeneralSettings>): Preferences {
  const base = prefsWith(0.937);
  return { ...base, general: { ...base.general, ...general } };
}

/** The settings view on its General tab over `prefs`; the core takes every write. */
async function mountGeneral(prefs: Preferences, canUndo: () => unknown = () => false) {
  fake = installFakeBridge("other");
  fake.answer("get_preferences", () => structuredClone(prefs));
  fake.answer("get_app_info", () => ({ version: "1.0.0", platform: "linux" }));
  fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
  fake.answer("start_activation", () => null);
  fake.answer("update_preferences", () => null);
  fake.answer("undo_remove", () => true);
  fake.answer("can_undo", canUndo);
  render(<SettingsView />);
  await flush();
}

const written = () => fake.callsOf("update_preferences").map((c) => (c.args as { prefs: Preferences }).prefs);
const slider = (name: string) => screen.getByRole("slider", { name }) as HTMLInputElement;
const toggle = (name: string) => screen.getByRole("switch", { name });
const button = (name: string) => screen.getByRole("button", { name });
const slide = (name: string, value: number) => fireEvent.change(slider(name), { target: { value: String(value) } });

describe("every General control writes the whole record with its own fields changed", SLOW, () => {
  it.each([
    {
      control: "Theme → Dark",
      start: {},
      act: () => {
        fireEvent.click(button("Theme"));
        fireEvent.click(screen.getByRole("option", { name: "Dark" }));
      },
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
      act: () => {
        fireEvent.click(button("Theme"));
        fireEvent.click(screen.getByRole("option", { name: "Light" }));
      },
      shown: () => button("Theme").textContent,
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
