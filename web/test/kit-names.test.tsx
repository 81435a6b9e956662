// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { HotkeyRecorder } from "../src/keys/HotkeyRecorder";
import { AccentPicker } from "../src/ui/colour/AccentPicker";
import { TintPicker } from "../src/ui/colour/TintPicker";
import { Dropdown } from "../src/ui/Dropdown";
import { SegmentedTabs } from "../src/ui/SegmentedTabs";
import { SettingRow } from "../src/ui/SettingRow";
import { SettingSection } from "../src/ui/SettingSection";
import { Slider } from "../src/ui/Slider";
import { Toggle } from "../src/ui/Toggle";
import { initTestI18n } from "./support/i18n";
import { installFakeBridge } from "./support/kit-bridge";

beforeAll(async () => {
  MotionGlobalConfig.skipAnimations = true;
  await initTestI18n();
});
afterEach(cleanup);

// Every control of a settings page built from the kit, in one section.
function Page() {
  const noop = () => {};
  return (
    <>
      <SegmentedTabs value="a" ariaLabel="Sections" onChange={noop} segments={[{ id: "a", label: "General" }, { id: "b", label: "Dock" }]} />
      <SettingSection title="Appearance">
        <SettingRow label="Theme" control={<Dropdown value="system" options={[{ value: "system", label: "System" }]} onChange={noop} />} />
        <SettingRow label="Reduce motion" control={<Toggle checked={false} onChange={noop} />} />
        <SettingRow label="Opacity" control={<Slider value={50} min={0} max={100} onChange={noop} />} />
        <SettingRow label="Toggle hotkey" control={<HotkeyRecorder combo="ControlLeft+KeyS" onChange={noop} requireModifier />} />
        <SettingRow label="Accent" stacked control={<AccentPicker value={null} onChange={noop} />} />
        <SettingRow label="Tint" stacked control={<TintPicker value={[1, 2, 3]} onChange={noop} />} />
      </SettingSection>
    </>
  );
}

it("gives every control an accessible name", { timeout: 20_000 }, () => {
  installFakeBridge({});
  render(<Page />);
  for (const dropdown of screen.getAllByRole("combobox", { expanded: false })) {
    fireEvent.click(dropdown);
  }
  fireEvent.click(screen.getAllByRole("button", { name: "Custom…" })[0]);
  for (const role of ["button", "combobox", "switch", "slider", "tab", "textbox", "listbox", "option"] as const) {
    const all = screen.queryAllByRole(role);
    const named = screen.queryAllByRole(role, { name: (name) => name.trim().length > 0 });
    expect([role, named.length]).toEqual([role, all.length]);
  }
  expect(screen.getByRole("switch", { name: "Reduce motion" })).toBeTruthy();
  expect(screen.getByRole("slider", { name: "Opacity" })).toBeTruthy();
  expect(screen.getByRole("combobox", { name: "Theme", expanded: true })).toBeTruthy();
  expect(screen.getByRole("button", { name: "Press a key…", description: "Ctrl S" })).toBeTruthy();
});

it("leaves every control but the unchosen tabs in the Tab order", { timeout: 20_000 }, () => {
  installFakeBridge({});
  render(<Page />);
  const inOrder = Array.from(document.querySelectorAll<HTMLElement>("button, input, [tabindex]")).filter((el) => el.tabIndex >= 0);
  const [accentCustom, tintCustom] = screen.getAllByRole("button", { name: "Custom…" });
  const button = (name: string) => screen.getByRole("button", { name });
  expect(inOrder).toEqual([
    screen.getByRole("tab", { name: "General" }),
    screen.getByRole("combobox", { name: "Theme" }),
    screen.getByRole("switch", { name: "Reduce motion" }),
    screen.getByRole("slider", { name: "Opacity" }),
    button("Press a key…"),
    ...["Blue", "Purple", "Pink", "Orange", "Green", "Follow system accent"].map(button),
    accentCustom,
    ...["Warm", "Rose", "Lilac", "Mint", "Sky", "None"].map(button),
    tintCustom,
  ]);
});
