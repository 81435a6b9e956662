// Which gestures summon the dock during a drag, the clutch key's combination and the
// full-screen guard; writes only the `activation` group.
import { useTranslation } from "../../../i18n";
import type { ActivationPrefs, ActivationTriggerKind } from "../../../bridge/records";
import { HotkeyRecorder } from "../../../keys/HotkeyRecorder";
import { SettingRow } from "../../../ui/SettingRow";
import { SettingSection } from "../../../ui/SettingSection";
import { Toggle } from "../../../ui/Toggle";
import type { TabProps } from "../tabContract";
import { rowIcon } from "./rowIcon";

/** Off removes every occurrence, on appends: the list keeps the order the user switched them on. */
export function toggledTriggers(list: readonly ActivationTriggerKind[], kind: ActivationTriggerKind): ActivationTriggerKind[] {
  return list.includes(kind) ? list.filter((k) => k !== kind) : [...list, kind];
}

export function ActivationTab({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const activation = prefs.activation;
  const set = (change: Partial<ActivationPrefs>) => update({ activation: { ...activation, ...change } });
  const triggers = activation.enabledTriggers;
  const toggle = (kind: ActivationTriggerKind) => set({ enabledTriggers: toggledTriggers(triggers, kind) });
  const clutchOn = triggers.includes("clutchKey");

  return (
    <div className="flex flex-col gap-[20px]">
      <SettingSection title={t("settings.clutchKeyTitle")} description={t("settings.clutchKeyDescription")}>
        <SettingRow
          leading={rowIcon("keyboard")}
          label={t("settings.clutchKey")}
          control={<Toggle checked={clutchOn} onChange={() => toggle("clutchKey")} />}
        />
        {clutchOn && (
          <SettingRow
            label={t("settings.clutchKeyPicker")}
            hint={t("settings.clutchKeyPickerHint")}
            control={<HotkeyRecorder combo={activation.clutchKey} allowSingleModifier onChange={(clutchKey) => set({ clutchKey })} />}
          />
        )}
      </SettingSection>
      <SettingSection title={t("settings.dwellEdgeTitle")} description={t("settings.dwellEdgeDescription")}>
        <SettingRow
          leading={rowIcon("bolt")}
          label={t("settings.dwellEdge")}
          hint={t("settings.dwellEdgeHint")}
          control={<Toggle checked={triggers.includes("dwellEdge")} onChange={() => toggle("dwellEdge")} />}
        />
      </SettingSection>
      <SettingSection title={t("settings.suppressInFullscreenTitle")} description={t("settings.suppressInFullscreenDescription")}>
        <SettingRow
          leading={rowIcon("monitor")}
          label={t("settings.suppressInFullscreen")}
          hint={t("settings.suppressInFullscreenHint")}
          control={
            <Toggle
              checked={activation.suppressInFullscreen ?? true}
              onChange={(suppressInFullscreen) => set({ suppressInFullscreen })}
            />
          }
        />
      </SettingSection>
    </div>
  );
}
