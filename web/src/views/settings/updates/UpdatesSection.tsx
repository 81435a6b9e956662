// The Updates section of the account view: the running version, the two update choices, and
// the check with its install and skip once an update is offered.
import { useEffect, useRef } from "react";
import { useTranslation } from "../../../i18n";
import { emitToast } from "../../../bridge/toast";
import { useAppInfo } from "../../../stores/appInfo";
import { Button } from "../../../ui/Button";
import { Icon, type IconName } from "../../../ui/Icon";
import { RowValue } from "../../../ui/RowValue";
import { SettingRow } from "../../../ui/SettingRow";
import { SettingSection } from "../../../ui/SettingSection";
import { Toggle } from "../../../ui/Toggle";
import type { TabProps } from "../tabContract";
import { updatesOf } from "./offer";
import { type Updater, useUpdater } from "./useUpdater";

const leading = (name: IconName) => <Icon name={name} size={16} />;

/** The hint of the check row for the updater's state, or nothing. */
export function statusHint(updater: Pick<Updater, "status" | "update" | "progress" | "error">, t: (key: string, values?: Record<string, unknown>) => string): string | undefined {
  const { status, update, progress, error } = updater;
  if (status === "checking") return t("settings.account.updates.checking");
  if (status === "uptoDate") return t("settings.account.updates.upToDate");
  if (status === "available" && update) return t("settings.account.updates.available", { version: update.version });
  if (status === "downloading" && progress && progress.total > 0) return `${Math.round((progress.downloaded / progress.total) * 100)}%`;
  if (status === "error" && error !== undefined) return error;
  return undefined;
}

export function UpdatesSection({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const version = useAppInfo()?.version ?? "0.0.0";
  const updater = useUpdater();
  const updates = updatesOf(prefs);
  const set = (change: Partial<typeof updates>) => update({ updates: { ...updates, ...change } });

  // A check that ends after the section has gone tells nobody.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const check = async () => {
    const result = await updater.checkNow();
    if (!shown.current) return;
    let toast: Promise<void> | undefined;
    if (result.kind === "uptoDate" || result.kind === "skipped") toast = emitToast("info", t("settings.account.toast.updateUpToDate"));
    else if (result.kind === "available") toast = emitToast("info", t("settings.account.toast.updateAvailable"), result.version);
    else if (result.kind === "error") toast = emitToast("error", t("settings.account.toast.updateFail"), result.message);
    toast?.catch((failure) => console.error("update toast failed:", failure));
  };

  const offered = updater.status === "available" && updater.update !== undefined;
  const busy = updater.status === "checking" || updater.status === "downloading";
  const hint = statusHint(updater, t);

  return (
    <SettingSection title={t("settings.account.updates.title")} description={t("settings.account.updates.description")}>
      <SettingRow
        leading={leading("sparkle")}
        label={t("settings.account.updates.currentVersion")}
        control={
          <RowValue className="text-[12px] tabular-nums" style={{ color: "var(--color-text-secondary)" }}>
            v{version}
          </RowValue>
        }
      />
      <SettingRow
        leading={leading("bolt")}
        label={t("settings.account.updates.autoCheck")}
        hint={t("settings.account.updates.autoCheckHint")}
        control={<Toggle label={t("settings.account.updates.autoCheck")} checked={updates.enabled} onChange={(enabled) => set({ enabled })} />}
      />
      <SettingRow
        leading={leading("code")}
        label={t("settings.account.updates.betaChannel")}
        hint={t("settings.account.updates.betaChannelHint")}
        control={
          <Toggle
            label={t("settings.account.updates.betaChannel")}
            checked={updates.channel === "beta"}
            onChange={(beta) => set({ channel: beta ? "beta" : "stable" })}
          />
        }
      />
      <SettingRow
        label={t("settings.account.updates.checkNow")}
        hint={hint}
        control={
          <div className="flex items-center gap-[8px]">
            {offered ? (
              <>
                <Button variant="primary" onClick={updater.installNow}>
                  {t("settings.account.updates.install")}
                </Button>
                <Button variant="ghost" onClick={updater.skip}>
                  {t("settings.account.updates.skip")}
                </Button>
              </>
            ) : (
              <Button variant="secondary" loading={busy} onClick={() => void check()}>
                {updater.status === "checking" ? t("settings.account.updates.checking") : t("settings.account.updates.checkNow")}
              </Button>
            )}
          </div>
        }
      />
    </SettingSection>
  );
}
