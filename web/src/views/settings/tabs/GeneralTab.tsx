// Look, motion, start-up and the undo of the last removal; writes only the `general` group.
import { useState } from "react";
import { useTranslation } from "../../../i18n";
import { invoke } from "../../../bridge/bridge";
import { useEvent, useMountFetch } from "../../../bridge/hooks";
import type { GeneralSettings, ThemeMode } from "../../../bridge/records";
import { AccentPicker } from "../../../ui/colour/AccentPicker";
import { TintPicker } from "../../../ui/colour/TintPicker";
import { Button } from "../../../ui/Button";
import { Dropdown } from "../../../ui/Dropdown";
import { SettingRow } from "../../../ui/SettingRow";
import { SettingSection } from "../../../ui/SettingSection";
import { Slider } from "../../../ui/Slider";
import { Toggle } from "../../../ui/Toggle";
import type { TabProps } from "../tabContract";
import { NotificationHistory } from "./NotificationHistory";
import { rowIcon } from "./rowIcon";

const DEFAULT_TINT_STRENGTH = 0.18;
const DEFAULT_OPACITY = 0.94;

/** A fraction as the whole percentage a slider shows. */
export const toPercent = (fraction: number) => Math.round(fraction * 100);

function PercentSlider({ fraction, min, max, onChange }: { fraction: number; min: number; max: number; onChange: (fraction: number) => void }) {
  return <Slider value={toPercent(fraction)} min={min} max={max} step={1} suffix="%" onChange={(v) => onChange(v / 100)} />;
}

export function GeneralTab({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const general = prefs.general;
  const set = (change: Partial<GeneralSettings>) => update({ general: { ...general, ...change } });

  // Starts false on every mount; a failed ask keeps the last answer.
  const [canUndo, setCanUndo] = useState(false);
  const refreshUndo = useMountFetch(
    () => invoke("can_undo"),
    (answer) => setCanUndo(answer === true),
    (error) => console.error("can_undo failed:", error),
  );
  useEvent("stash-changed", () => refreshUndo());
  const undo = () => {
    invoke("undo_remove").then(
      () => refreshUndo(),
      (error) => console.error("undo_remove failed:", error),
    );
  };

  const themes: { value: ThemeMode; label: string }[] = [
    { value: "system", label: t("settings.themeSystem") },
    { value: "light", label: t("settings.themeLight") },
    { value: "dark", label: t("settings.themeDark") },
  ];

  return (
    <div className="flex flex-col gap-[20px]">
      <SettingSection title={t("settings.appearance")} description={t("settings.appearanceHint")}>
        <SettingRow
          leading={rowIcon("sun")}
          label={t("settings.theme")}
          control={<Dropdown ariaLabel={t("settings.theme")} value={general.theme} options={themes} onChange={(theme) => set({ theme })} />}
        />
        <SettingRow
          stacked
          leading={rowIcon("sparkle")}
          label={t("settings.accent.title")}
          hint={t("settings.accent.hint")}
          control={<AccentPicker value={general.customAccent ?? null} onChange={(c) => set({ customAccent: c && [c[0], c[1], c[2]] })} />}
        />
        <SettingRow
          stacked
          leading={rowIcon("image")}
          label={t("settings.tint.title")}
          hint={t("settings.tint.hint")}
          control={<TintPicker value={general.customTint ?? null} onChange={(c) => set({ customTint: c && [c[0], c[1], c[2]] })} />}
        />
        {general.customTint != null && (
          <SettingRow
            label={t("settings.tint.strength")}
            hint={t("settings.tint.strengthHint")}
            control={
              <PercentSlider
                fraction={general.customTintStrength ?? DEFAULT_TINT_STRENGTH}
                min={0}
                max={60}
                onChange={(customTintStrength) => set({ customTintStrength })}
              />
            }
          />
        )}
        <SettingRow
          leading={rowIcon("monitor")}
          label={t("settings.backgroundOpacity")}
          hint={t("settings.backgroundOpacityHint")}
          control={
            <PercentSlider
              fraction={general.backgroundOpacity ?? DEFAULT_OPACITY}
              min={40}
              max={100}
              onChange={(backgroundOpacity) => set({ backgroundOpacity })}
            />
          }
        />
      </SettingSection>
      <SettingSection title={t("settings.motion")} description={t("settings.motionHint")}>
        <SettingRow
          leading={rowIcon("bolt")}
          label={t("settings.reducedMotion")}
          hint={t("settings.reducedMotionHint")}
          control={<Toggle checked={general.reducedMotion === true} onChange={(reducedMotion) => set({ reducedMotion })} />}
        />
      </SettingSection>
      <SettingSection title={t("settings.startup")} description={t("settings.startupHint")}>
        <SettingRow
          leading={rowIcon("sparkle")}
          label={t("settings.launchOnStartup")}
          hint={t("settings.launchOnStartupHint")}
          control={<Toggle checked={general.launchOnStartup} onChange={(launchOnStartup) => set({ launchOnStartup })} />}
        />
      </SettingSection>
      <SettingSection title={t("settings.history")}>
        <SettingRow
          leading={rowIcon("undo")}
          label={t("settings.undoRemove")}
          hint={t("settings.undoHint")}
          control={
            <Button variant="secondary" disabled={!canUndo} onClick={undo}>
              {t("settings.undo")}
            </Button>
          }
        />
      </SettingSection>
      <NotificationHistory />
    </div>
  );
}
