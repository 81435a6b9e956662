// The settings window: header with the logo, the name, the version and the activation badge;
// the tabs come below it.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import logoUrl from "../../assets/logo-light.svg";
import { useCommand } from "../../bridge/hooks";
import { useActivationEvents } from "../../stores/activation";
import { appInfoStore, useAppInfo } from "../../stores/appInfo";
import { usePreferences } from "../../stores/preferences";
import { ActivationBadge } from "../shared/ActivationBadge";
import { useViewAppearance } from "../shared/useViewAppearance";
import { useShowOnFirstPaint } from "./useShowOnFirstPaint";

export function SettingsView() {
  const { t } = useTranslation();
  useActivationEvents();
  useViewAppearance();
  const { data: info } = useCommand("get_app_info");
  useEffect(() => {
    if (info) appInfoStore.getState().setAppInfo(info);
  }, [info]);
  useShowOnFirstPaint();
  const appInfo = useAppInfo();
  const { prefs, loading } = usePreferences();

  return (
    <div data-view="settings" className="flex h-full flex-col">
      <header data-drag-region="" className="flex items-center justify-between px-[20px] pt-[16px] pb-[12px]">
        <div data-drag-region="" className="flex min-w-0 shrink items-center gap-[10px]">
          <img
            data-drag-region=""
            src={logoUrl}
            alt=""
            aria-hidden="true"
            width={24}
            height={24}
            className="pointer-events-none h-[24px] w-[24px]"
          />
          <span data-drag-region="" className="text-[13px] font-semibold" style={{ color: "var(--color-text)" }}>
            {t("app.title")}
          </span>
          {appInfo && (
            <span data-drag-region="" className="text-[11px]" style={{ color: "var(--color-text-tertiary)" }}>
              v{appInfo.version}
            </span>
          )}
          <ActivationBadge />
        </div>
        <div data-drag-region="false" className="flex items-center gap-[4px]" />
      </header>
      <main className="min-h-0 flex-1 overflow-y-auto px-[20px] py-[16px]">
        {(loading || prefs === undefined) && (
          <p className="text-hint text-center" style={{ color: "var(--color-text-secondary)" }}>
            {t("status.loading")}
          </p>
        )}
      </main>
    </div>
  );
}
