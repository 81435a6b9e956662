// The settings view rendered over a fake core, with fake timers and no motion.
import { fireEvent, render, screen } from "@testing-library/react";
import type { Preferences } from "../../src/bridge/records";
import { SettingsView } from "../../src/views/settings/SettingsView";
import { type FakeBridge, installFakeBridge } from "./fakeBridge";
import { flush, settingsPageHooks } from "./pageTest";

export { flush, SLOW } from "./pageTest";

/** Registers the set-up and clean-up every settings page test needs. */
export const useSettingsPageTests = (): void => settingsPageHooks();

/** Renders the view (in a window other than `main`, so it shows nothing) over `prefs`; the core takes every write. */
export async function mountSettings(prefs: Preferences, answers: Record<string, () => unknown> = {}): Promise<FakeBridge> {
  const fake = installFakeBridge("other");
  fake.answer("get_preferences", () => structuredClone(prefs));
  fake.answer("get_app_info", () => ({ version: "1.0.0", platform: "linux" }));
  fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
  fake.answer("start_activation", () => null);
  fake.answer("update_preferences", () => null);
  fake.answer("can_undo", () => false);
  for (const [name, handler] of Object.entries(answers)) fake.answer(name, handler);
  render(<SettingsView />);
  await flush();
  return fake;
}

/** The records written with `update_preferences`, in order. */
export const writtenPrefs = (fake: FakeBridge) =>
  fake.callsOf("update_preferences").map((c) => (c.args as { prefs: Preferences }).prefs);

export const slider = (name: string) => screen.getByRole("slider", { name }) as HTMLInputElement;
export const toggle = (name: string) => screen.getByRole("switch", { name });
export const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
export const dropdown = (name: string) => screen.getByRole("combobox", { name }) as HTMLButtonElement;
export const slide = (name: string, value: number) => fireEvent.change(slider(name), { target: { value: String(value) } });
export const choose = (dropdown: string, option: string) => {
  fireEvent.click(screen.getByRole("combobox", { name: dropdown }));
  fireEvent.click(screen.getByRole("option", { name: option }));
};
