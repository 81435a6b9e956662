// Fine-tuning of activation and the stash's storage: writes `activation` thresholds and
// `general.stashTtlHours`; the storage rows call the stash commands themselves.
import { useState } from "react";
import { useTranslation } from "../../../i18n";
import { invoke } from "../../../bridge/bridge";
import { useEvent, useMountFetch } from "../../../bridge/hooks";
import type { ActivationPrefs, StashStats } from "../../../bridge/records";
import { Button } from "../../../ui/Button";
import { formatBytes } from "../../../ui/formatBytes";
import type { IconName } from "../../../ui/Icon";
import { Modal } from "../../../ui/Modal";
import { RowValue } from "../../../ui/RowValue";
import { SettingRow } from "../../../ui/SettingRow";
import { SettingSection } from "../../../ui/SettingSection";
import { Slider, type SliderProps } from "../../../ui/Slider";
import type { TabProps } from "../tabContract";
import { rowIcon } from "./rowIcon";

const DEFAULT_TTL_HOURS = 24;

function StorageSection({ ttlHours, setTtl }: { ttlHours: number; setTtl: (hours: number) => void }) {
  const { t } = useTranslation();
  // Nothing until the first answer; a failed ask keeps what was shown.
  const [stats, setStats] = useState<StashStats | undefined>(undefined);
  const [confirming, setConfirming] = useState(false);
  const refresh = useMountFetch(
    () => invoke("get_stash_stats"),
    setStats,
    (error) => console.error("get_stash_stats failed:", error),
  );
  useEvent("stash-changed", () => refresh());

  const counts = stats && { count: stats.count, size: formatBytes(stats.totalBytes) };
  const ttlText = (hours: number) =>
    hours === 0 ? `0 (${t("settings.storage.ttlNever")})` : `${hours}${t("settings.storage.ttlHoursSuffix")}`;
  const reveal = () => invoke("open_stash_folder").catch((error) => console.error("open_stash_folder failed:", error));
  const clear = () => {
    // Closed first: the answer can take a while and the dialog has nothing more to say.
    setConfirming(false);
    invoke("clear_stash").catch((error) => console.error("clear_stash failed:", error));
  };

  return (
    <SettingSection title={t("settings.storage.title")} description={t("settings.storage.description")}>
      <SettingRow
        leading={rowIcon("image")}
        label={t("settings.storage.stats")}
        hint={t("settings.storage.statsHint")}
        control={
          <RowValue className="text-[12px] text-text-secondary tabular-nums">
            {counts ? t("settings.storage.statsBytes", counts) : "…"}
          </RowValue>
        }
      />
      <SettingRow
        leading={rowIcon("bolt")}
        label={t("settings.storage.ttl")}
        hint={t("settings.storage.ttlHint")}
        control={<Slider value={ttlHours} min={0} max={168} step={1} formatValue={ttlText} onChange={setTtl} />}
      />
      <SettingRow
        leading={rowIcon("monitor")}
        label={t("settings.storage.reveal")}
        hint={t("settings.storage.revealHint")}
        control={
          <Button variant="secondary" onClick={reveal}>
            {t("settings.storage.reveal")}
          </Button>
        }
      />
      <SettingRow
        leading={rowIcon("sparkle")}
        label={t("settings.storage.clear")}
        hint={t("settings.storage.clearHint")}
        control={
          <>
            <Button variant="secondary" disabled={!stats || stats.count === 0} onClick={() => setConfirming(true)}>
              {t("settings.storage.clear")}
            </Button>
            <Modal
              open={confirming}
              width={380}
              onClose={() => setConfirming(false)}
              title={t("settings.storage.confirmTitle")}
              subtitle={counts ? t("settings.storage.confirmSubtitle", counts) : undefined}
              footer={
                <>
                  <Button variant="ghost" onClick={() => setConfirming(false)}>
                    {t("settings.storage.confirmCancel")}
                  </Button>
                  <Button variant="danger" onClick={clear}>
                    {t("settings.storage.confirmClear")}
                  </Button>
                </>
              }
            >
              <p className="m-0 text-[12px] text-text-secondary">{t("settings.storage.confirmBody")}</p>
            </Modal>
          </>
        }
      />
    </SettingSection>
  );
}

interface DwellSliderRowProps {
  icon?: IconName;
  label: string;
  hint: string;
  dwellOn: boolean;
  slider: Pick<SliderProps, "value" | "min" | "max" | "step" | "suffix">;
  onChange: (value: number) => void;
}

/** A slider that only means something while the dwell edge is on; off, it is greyed out and says why. */
function DwellSliderRow({ icon, label, hint, dwellOn, slider, onChange }: DwellSliderRowProps) {
  const { t } = useTranslation();
  return (
    <SettingRow
      leading={icon && rowIcon(icon)}
      label={label}
      hint={dwellOn ? hint : t("settings.dwellDisabledHint")}
      control={<Slider {...slider} disabled={!dwellOn} onChange={onChange} />}
    />
  );
}

export function AdvancedTab({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const activation = prefs.activation;
  const set = (change: Partial<ActivationPrefs>) => update({ activation: { ...activation, ...change } });
  const dwellOn = activation.enabledTriggers.includes("dwellEdge");

  return (
    <div className="flex flex-col gap-[20px]">
      <SettingSection title={t("settings.timing")} description={t("settings.timingHint")}>
        <DwellSliderRow
          icon="sliders"
          label={t("settings.dwellTiming")}
          hint={t("settings.dwellTimingHint")}
          dwellOn={dwellOn}
          slider={{ value: activation.dwellThresholdMs, min: 100, max: 2000, step: 50, suffix: "ms" }}
          onChange={(dwellThresholdMs) => set({ dwellThresholdMs })}
        />
      </SettingSection>
      <SettingSection title={t("settings.sensitivity")} description={t("settings.sensitivityHint")}>
        <SettingRow
          label={t("settings.dragThreshold")}
          hint={t("settings.dragThresholdHint")}
          control={
            <Slider
              value={activation.dragDistanceThreshold}
              min={1}
              max={30}
              step={1}
              suffix="px"
              onChange={(dragDistanceThreshold) => set({ dragDistanceThreshold })}
            />
          }
        />
        <DwellSliderRow
          label={t("settings.edgeMargin")}
          hint={t("settings.edgeMarginHint")}
          dwellOn={dwellOn}
          slider={{ value: activation.edgeMarginPx, min: 0, max: 250, step: 1, suffix: "px" }}
          onChange={(edgeMarginPx) => set({ edgeMarginPx })}
        />
      </SettingSection>
      <StorageSection
        ttlHours={prefs.general.stashTtlHours ?? DEFAULT_TTL_HOURS}
        setTtl={(stashTtlHours) => update({ general: { ...prefs.general, stashTtlHours } })}
      />
    </div>
  );
}
