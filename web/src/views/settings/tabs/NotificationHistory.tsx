// The core's recent toasts with their ages, and the button that clears them.
import { useEffect, useState } from "react";
import { useTranslation } from "../../../i18n";
import { invoke } from "../../../bridge/bridge";
import type { NotificationEntry } from "../../../bridge/records";
import { notificationHistoryStore, useNotificationHistory } from "../../../stores/notificationHistory";
import { Button } from "../../../ui/Button";
import { SettingSection } from "../../../ui/SettingSection";

/** Ages move on this often, not continuously. */
export const CLOCK_TICK_MS = 30_000;

/** How long ago `at` was, seen from `now`: "12s", "3m", "5h", "2d"; halves round up. */
export function ageText(now: number, at: number): string {
  const s = Math.max(1, Math.round((now - at) / 1000));
  if (s < 60) return `${s}s`;
  const m = Math.round(s / 60);
  if (m < 60) return `${m}m`;
  const h = Math.round(m / 60);
  if (h < 24) return `${h}h`;
  return `${Math.round(h / 24)}d`;
}

function dotColour(kind: NotificationEntry["kind"]): string {
  if (kind === "error") return "var(--color-danger)";
  if (kind === "warn") return "#ffb340";
  return "var(--color-accent)";
}

// The settings window spends most of its life hidden: the clock stops then, and catches up at once
// when the window shows again.
function useClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | undefined;
    const follow = (catchUp: boolean) => {
      clearInterval(timer);
      timer = undefined;
      if (document.visibilityState === "hidden") return;
      if (catchUp) setNow(Date.now());
      timer = setInterval(() => setNow(Date.now()), CLOCK_TICK_MS);
    };
    // The first render has just read the clock: no second drawing for the same time.
    follow(false);
    const onVisibility = () => follow(true);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      clearInterval(timer);
    };
  }, []);
  return now;
}

// A saved entry may carry any number: a time the Date type cannot hold gets no attribute.
function isoTime(at: number): string | undefined {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? undefined : date.toISOString();
}

function Entry({ entry, now }: { entry: NotificationEntry; now: number }) {
  return (
    <li className="flex items-center gap-[10px] rounded-[10px] bg-surface px-3 py-2">
      <span aria-hidden="true" className="h-[8px] w-[8px] shrink-0 rounded-full" style={{ backgroundColor: dotColour(entry.kind) }} />
      <div className="min-w-0 flex-1">
        <div className="truncate text-[12px] font-medium">{entry.title}</div>
        {entry.message ? (
          <div className="truncate text-[11px]" style={{ color: "var(--color-text-secondary)" }}>
            {entry.message}
          </div>
        ) : null}
      </div>
      {/* A time element, which WebKitGTK keeps in the accessibility tree; a bare span as a flex
          item it leaves out. */}
      <time dateTime={isoTime(entry.at)} className="shrink-0 text-[10px] tabular-nums" style={{ color: "var(--color-text-tertiary)" }}>
        {ageText(now, entry.at)}
      </time>
    </li>
  );
}

export function NotificationHistory() {
  const { t } = useTranslation();
  const items = useNotificationHistory();
  const now = useClock();
  // The list is emptied only once the core has emptied its own; else it would come back.
  const clear = () => {
    invoke("clear_notification_history").then(
      () => notificationHistoryStore.getState().clear(),
      (error) => console.error("clear_notification_history failed:", error),
    );
  };

  return (
    <SettingSection title={t("settings.notifications.title")} description={t("settings.notifications.description")}>
      <div className="flex flex-col gap-[4px] px-4 py-[8px]">
        {items.length === 0 ? (
          <p className="text-hint m-0" style={{ color: "var(--color-text-tertiary)" }}>
            {t("settings.notifications.empty")}
          </p>
        ) : (
          <>
            <ul aria-label={t("settings.notifications.title")} className="m-0 flex max-h-[220px] list-none flex-col gap-[4px] overflow-y-auto p-0">
              {items.map((entry) => (
                <Entry key={entry.id} entry={entry} now={now} />
              ))}
            </ul>
            <div>
              <Button variant="ghost" onClick={clear}>
                {t("settings.notifications.clear")}
              </Button>
            </div>
          </>
        )}
      </div>
    </SettingSection>
  );
}
