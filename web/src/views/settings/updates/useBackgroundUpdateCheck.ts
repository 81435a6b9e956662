// Checks for updates for the whole life of the settings page, shown or not, and announces
// each newly offered version once. It reports no failure.
import { useRef } from "react";
import { useTranslation } from "../../../i18n";
import { useStore } from "zustand";
import { invoke } from "../../../bridge/bridge";
import { emitToast } from "../../../bridge/toast";
import { preferencesStore } from "../../../stores/preferences";
import { isSkipped, offeredVersion, updatesOf } from "./offer";
import { useCheckSchedule } from "./schedule";

export function useBackgroundUpdateCheck(): void {
  const { t } = useTranslation();
  const announced = useRef<string | undefined>(undefined);
  // On until the preferences say otherwise.
  const on = useStore(preferencesStore, (s) => s.prefs === undefined || updatesOf(s.prefs).enabled);
  useCheckSchedule(on, () => {
    invoke("check_for_update").then(
      (reply) => {
        const version = offeredVersion(reply);
        if (version === undefined || version === announced.current) return;
        if (isSkipped(preferencesStore.getState().prefs, version)) return;
        announced.current = version;
        emitToast("info", t("settings.account.toast.updateAvailable"), version).catch(() => {});
      },
      () => {},
    );
  });
}
