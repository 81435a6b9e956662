// The settings window: header with the logo, the name, the version, the activation badge, the
// account button and the window buttons; five tabs and the account view below it.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ComponentType, type ReactNode } from "react";
import { useTranslation } from "../../i18n";
import { useReducedMotion } from "../../appearance/hooks";
import logoUrl from "../../assets/logo-light.svg";
import { invoke } from "../../bridge/bridge";
import { useCommand, useEvent } from "../../bridge/hooks";
import type { OpenConvertRequest, Preferences } from "../../bridge/records";
import { useActivationEvents } from "../../stores/activation";
import { appInfoStore, useAppInfo } from "../../stores/appInfo";
import { ConvertDialogStore, useConvertDialog } from "../../stores/convertDialog";
import { useNotificationHistoryLoader } from "../../stores/notificationHistory";
import { usePreferences } from "../../stores/preferences";
import { CardContainer } from "../../ui/CardContainer";
import { ErrorBoundary } from "../../ui/ErrorBoundary";
import { Icon, type IconName } from "../../ui/Icon";
import { useMotionLibraryAtMount } from "../../ui/motionLibrary";
import { SegmentedTabs } from "../../ui/SegmentedTabs";
import { ActivationBadge } from "../shared/ActivationBadge";
import { useViewAppearance } from "../shared/useViewAppearance";
import { WindowButtons } from "../shared/WindowButtons";
import { AccountView } from "./AccountView";
import { ConvertDialog } from "./ConvertDialog";
import type { TabProps } from "./tabContract";
import { ActivationTab } from "./tabs/ActivationTab";
import { AdvancedTab } from "./tabs/AdvancedTab";
import { ConvertTab } from "./tabs/ConvertTab";
import { DockTab } from "./tabs/DockTab";
import { GeneralTab } from "./tabs/GeneralTab";
import { useBackgroundUpdateCheck } from "./updates/useBackgroundUpdateCheck";
import { showAndFocus, useShowWhenMounted } from "./showWindow";

export type SettingsViewId = "general" | "activation" | "dock" | "convert" | "advanced" | "account";

const SEGMENTS: readonly { id: SettingsViewId; icon: IconName }[] = [
  { id: "general", icon: "sliders" },
  { id: "activation", icon: "bolt" },
  { id: "dock", icon: "dock" },
  { id: "convert", icon: "image" },
  { id: "advanced", icon: "sparkle" },
];

const VIEWS: Record<SettingsViewId, ComponentType<TabProps>> = {
  general: GeneralTab,
  activation: ActivationTab,
  dock: DockTab,
  convert: ConvertTab,
  advanced: AdvancedTab,
  account: AccountView,
};

const ENTER = { duration: 0.18, ease: [0.2, 0.8, 0.2, 1] } as const;

function isIdList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((id) => typeof id === "string");
}

/** Starts the engine, fills the app info and relays the dock's requests; once per mount. */
function useSettingsMount(): void {
  useActivationEvents();
  useViewAppearance();
  useNotificationHistoryLoader();
  useBackgroundUpdateCheck();
  const { data: info } = useCommand("get_app_info");
  useEffect(() => {
    if (info) appInfoStore.getState().setAppInfo(info);
  }, [info]);
  // A ref survives the development double mount, so the engine is asked once.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    invoke("start_activation").catch((error) => console.error("start_activation failed:", error));
  }, []);
  useShowWhenMounted();
  useEvent("dock-open-convert", (request: OpenConvertRequest | undefined) => {
    const ids = request?.itemIds;
    if (!isIdList(ids)) return;
    ConvertDialogStore.getState().openFor(ids, request?.intent === "resize" ? "resize" : "convert");
    showAndFocus();
  });
  useEvent("dock-quick-preview", (itemId: string | undefined) => {
    if (typeof itemId !== "string" || itemId === "") return;
    invoke("open_quick_preview", { itemId }).catch(() => {});
  });
}

function AccountButton({ active, onClick }: { active: boolean; onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      aria-label={t("settings.tab.account")}
      aria-pressed={active}
      onClick={onClick}
      className={`flex h-[24px] w-[24px] cursor-pointer items-center justify-center rounded-full transition-colors active:scale-95 ${
        active ? "text-accent" : "text-text-secondary hover:bg-surface-2 hover:text-text"
      }`}
      style={active ? { backgroundColor: "rgb(var(--accent-rgb) / 0.14)" } : undefined}
    >
      <Icon name="user" size={14} strokeWidth={1.6} />
    </button>
  );
}

// The tab row and the tab's content redraw only for their own props: the header's replies
// (version, badge) come at start-up, and a redraw of the highlight makes it measure the layout.
const SettingsTabs = memo(function SettingsTabs({ view, onChange }: { view: SettingsViewId; onChange: (id: SettingsViewId) => void }) {
  const { t } = useTranslation();
  const segments = useMemo(() => SEGMENTS.map((s) => ({ ...s, label: t(`settings.tab.${s.id}`) })), [t]);
  return <SegmentedTabs value={view} segments={segments} onChange={(id) => onChange(id as SettingsViewId)} ariaLabel={t("settings.tabsAriaLabel")} />;
});

const ViewContent = memo(function ViewContent({
  view,
  prefs,
  write,
}: {
  view: SettingsViewId;
  prefs: Preferences;
  write: (next: Preferences) => void;
}) {
  // The view the window opens on is there at once; only a chosen one comes in with a motion.
  const [opened, setOpened] = useState<SettingsViewId | null>(view);
  if (opened !== null && view !== opened) setOpened(null);
  const View = VIEWS[view];
  // Merges over the record this view is drawn with: the value the tab itself was given.
  const update = useCallback((groups: Partial<Preferences>) => write({ ...prefs, ...groups }), [prefs, write]);
  const content = (
    <ErrorBoundary key={view}>
      <View prefs={prefs} update={update} />
    </ErrorBoundary>
  );
  if (opened === view) return <div key={view}>{content}</div>;
  return <Entrance key={view}>{content}</Entrance>;
});

function Entrance({ children }: { children: ReactNode }) {
  const reduced = useReducedMotion();
  const lib = useMotionLibraryAtMount();
  if (!lib) return <div>{children}</div>;
  return (
    <lib.motion.div initial={reduced ? false : { opacity: 0, y: 6 }} animate={{ opacity: 1, y: 0 }} transition={ENTER}>
      {children}
    </lib.motion.div>
  );
}

/** The page-wide work of the view, apart from its drawing: its own redraws stay here. */
function SettingsMount(): null {
  useSettingsMount();
  return null;
}

// The name and the version are elements of their own kind: WebKitGTK drops the text of a bare
// span that is a flex item from the accessibility tree, so a screen reader would never read it.
function AppVersion() {
  const appInfo = useAppInfo();
  if (!appInfo) return null;
  return (
    <p data-drag-region="" className="text-[11px]" style={{ color: "var(--color-text-tertiary)" }}>
      v{appInfo.version}
    </p>
  );
}

function SettingsContent({ view }: { view: SettingsViewId }) {
  const { t } = useTranslation();
  const { prefs, loading, update } = usePreferences();
  // A refused write is put right by the store; the tabs show no message for it.
  const write = useCallback(
    (next: Preferences) => {
      update(next).catch((error) => console.error("update_preferences failed:", error));
    },
    [update],
  );
  const waiting = loading || prefs === undefined;
  // Marked while the preferences are on their way: the window first shows with the tab in it.
  return (
    <main data-loading={waiting ? "" : undefined} className="min-h-0 flex-1 overflow-y-auto px-[20px] py-[16px]">
      {waiting ? (
        <p className="text-hint text-center" style={{ color: "var(--color-text-secondary)" }}>
          {t("status.loading")}
        </p>
      ) : (
        <ViewContent view={view} prefs={prefs} write={write} />
      )}
    </main>
  );
}

/** The convert dialog from its first opening on; until then nothing of it is drawn. */
function ConvertDialogSlot() {
  const wanted = useConvertDialog((s) => s.itemIds.length > 0);
  const [mounted, setMounted] = useState(false);
  if (wanted && !mounted) setMounted(true);
  return mounted ? <ConvertDialog /> : null;
}

export function SettingsView() {
  const { t } = useTranslation();
  const [view, setView] = useState<SettingsViewId>("general");

  return (
    <div data-view="settings" className="h-full">
      <CardContainer>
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
            <h1 data-drag-region="" className="text-[13px] font-semibold" style={{ color: "var(--color-text)" }}>
              {t("app.title")}
            </h1>
            <AppVersion />
            <ActivationBadge />
          </div>
          <div data-drag-region="false" className="flex items-center gap-[4px]">
            <AccountButton active={view === "account"} onClick={() => setView("account")} />
            <WindowButtons />
          </div>
        </header>
        <ErrorBoundary label={t("settings.renderFailed")}>
          <div className="px-[20px] pt-[4px]">
            <SettingsTabs view={view} onChange={setView} />
          </div>
          <SettingsContent view={view} />
        </ErrorBoundary>
        <ErrorBoundary label={t("convert.renderFailed")}>
          <ConvertDialogSlot />
        </ErrorBoundary>
        <SettingsMount />
      </CardContainer>
    </div>
  );
}
