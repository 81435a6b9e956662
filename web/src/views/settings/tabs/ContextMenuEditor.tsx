// Which actions the dock's right-click menu offers, in which order, with a live preview.
// Writes only the `contextMenu` group; every edit writes the visible list, so names the
// page does not know are dropped on the first edit.
import { useId, useState, type DragEvent } from "react";
import { useTranslation } from "../../../i18n";
import type { ContextMenuActionId, ContextMenuSettings } from "../../../bridge/records";
import { Icon, type IconName } from "../../../ui/Icon";
import { SettingRow } from "../../../ui/SettingRow";
import { SettingSection } from "../../../ui/SettingSection";
import { Toggle } from "../../../ui/Toggle";
import type { TabProps } from "../tabContract";

export type MenuAction = Exclude<ContextMenuActionId, "unknown">;

/** Every action the menu can hold, in the order the editor offers them. */
export const ACTION_CATALOGUE: readonly MenuAction[] = [
  "open",
  "convert",
  "resize",
  "removeMetadata",
  "compress",
  "extract",
  "duplicate",
  "release",
  "deleteFile",
  "revealInFolder",
  "copyPath",
  "share",
  "email",
  "moveLeft",
  "moveRight",
];

/** The core's default menu. */
export const DEFAULT_ACTIONS: readonly MenuAction[] = [
  "open",
  "convert",
  "extract",
  "moveLeft",
  "moveRight",
  "duplicate",
  "release",
  "deleteFile",
];

const DANGER: ReadonlySet<MenuAction> = new Set(["deleteFile", "release"]);
const KNOWN: ReadonlySet<string> = new Set(ACTION_CATALOGUE);
const isKnown = (id: string): id is MenuAction => KNOWN.has(id);

/** Where a dragged row lands: dropping onto a row places it just before that row. */
export function moveTo(list: readonly MenuAction[], id: MenuAction, dropAt: number): MenuAction[] {
  const from = list.indexOf(id);
  if (from < 0) return [...list];
  const next = list.filter((_, i) => i !== from);
  const at = from < dropAt ? Math.max(0, dropAt - 1) : dropAt;
  next.splice(Math.min(at, next.length), 0, id);
  return next;
}

function swap(list: readonly MenuAction[], i: number, j: number): MenuAction[] {
  const next = [...list];
  [next[i], next[j]] = [next[j], next[i]];
  return next;
}

function RowButton({ label, icon, turned = false, disabled = false, onClick }: { label: string; icon: IconName; turned?: boolean; disabled?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className={`flex h-[22px] w-[22px] items-center justify-center rounded-full text-text-secondary transition-colors ${
        disabled ? "cursor-not-allowed opacity-40" : "cursor-pointer hover:bg-surface-2 hover:text-text"
      }`}
    >
      <Icon name={icon} size={12} strokeWidth={1.8} style={turned ? { transform: "rotate(180deg)" } : undefined} />
    </button>
  );
}

const DropBar = () => <div aria-hidden="true" data-drop-marker="" className="h-[4px] rounded-full bg-accent" />;

export function ContextMenuEditor({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const listId = useId();
  const previewId = useId();
  const stored: ContextMenuSettings = prefs.contextMenu ?? {};
  const group: ContextMenuSettings = { actions: [...DEFAULT_ACTIONS], showMore: true, ...stored };
  const showMore = group.showMore !== false;
  const visible = (group.actions ?? []).filter(isKnown);
  const hidden = ACTION_CATALOGUE.filter((id) => !visible.includes(id));

  const [dragged, setDragged] = useState<MenuAction | null>(null);
  const [dropAt, setDropAt] = useState<number | null>(null);
  const endDrag = () => {
    setDragged(null);
    setDropAt(null);
  };

  const write = (actions: MenuAction[]) => update({ contextMenu: { ...group, actions } });
  const label = (id: MenuAction) => t(`settings.contextMenu.actions.${id}`);

  // Only a row of this list is taken; text and files dragged in are refused.
  const accept = (e: DragEvent) => {
    if (dragged === null) return false;
    e.preventDefault();
    e.dataTransfer.dropEffect = "move";
    return true;
  };
  const drop = (e: DragEvent) => {
    e.preventDefault();
    if (dragged !== null && dropAt !== null && visible.includes(dragged)) write(moveTo(visible, dragged, dropAt));
    endDrag();
  };

  return (
    <SettingSection title={t("settings.contextMenu.title")} description={t("settings.contextMenu.hint")}>
      <SettingRow
        label={t("settings.contextMenu.showMore")}
        hint={t("settings.contextMenu.showMoreHint")}
        control={<Toggle checked={showMore} onChange={(on) => update({ contextMenu: { ...group, showMore: on } })} />}
      />
      <div className="flex flex-col gap-[12px] px-4 py-2.5">
        {visible.length === 0 ? (
          <p className="text-hint m-0">{t("settings.contextMenu.noVisibleActions")}</p>
        ) : (
          <ul
            id={listId}
            aria-label={t("settings.contextMenu.title")}
            className="m-0 flex list-none flex-col gap-[6px] p-0"
            onDragEnter={(e) => {
              if (accept(e) && dropAt === null) setDropAt(visible.length);
            }}
            onDragOver={accept}
            onDrop={drop}
          >
            {visible.map((id, index) => (
              <li
                key={id}
                className="flex flex-col gap-[6px]"
                onDragOver={(e) => {
                  if (accept(e)) setDropAt(index);
                }}
              >
                {dragged !== null && dropAt === index && <DropBar />}
                <div
                  draggable
                  onDragStart={(e) => {
                    e.dataTransfer.setData("text/plain", id);
                    e.dataTransfer.effectAllowed = "move";
                    setDragged(id);
                  }}
                  onDragEnd={endDrag}
                  className={`flex cursor-grab items-center justify-between gap-2 rounded-[10px] border border-border px-3 py-1.5 ${
                    dragged === id ? "bg-surface-2 opacity-60" : "bg-surface"
                  }`}
                >
                  <span className="flex min-w-0 items-center gap-2">
                    <span aria-hidden="true" className="text-text-tertiary select-none">
                      ⋮⋮
                    </span>
                    <span className="truncate text-[13px]">{label(id)}</span>
                  </span>
                  <span className="flex shrink-0 items-center gap-[2px]">
                    <RowButton
                      label={t("settings.contextMenu.moveUp")}
                      icon="chevron"
                      turned
                      disabled={index === 0}
                      onClick={() => index > 0 && write(swap(visible, index, index - 1))}
                    />
                    <RowButton
                      label={t("settings.contextMenu.moveDown")}
                      icon="chevron"
                      disabled={index === visible.length - 1}
                      onClick={() => index < visible.length - 1 && write(swap(visible, index, index + 1))}
                    />
                    <RowButton
                      label={t("settings.contextMenu.removeAction")}
                      icon="close"
                      onClick={() => write(visible.filter((other) => other !== id))}
                    />
                  </span>
                </div>
              </li>
            ))}
            {dragged !== null && dropAt === visible.length && <DropBar />}
          </ul>
        )}
        <div className="flex flex-col gap-[6px]">
          <div className="flex items-center justify-between">
            <h3 className="text-[11px] uppercase" style={{ color: "var(--color-text-secondary)" }}>
              {t("settings.contextMenu.addAction")}
            </h3>
            <button
              type="button"
              onClick={() => write([...DEFAULT_ACTIONS])}
              className="cursor-pointer border-0 bg-transparent p-0 text-[11px] text-text-secondary hover:underline"
            >
              {t("settings.contextMenu.resetDefaults")}
            </button>
          </div>
          {hidden.length === 0 ? (
            <p className="text-hint m-0 italic">{t("settings.contextMenu.noHidden")}</p>
          ) : (
            <div className="flex flex-wrap gap-[6px]">
              {hidden.map((id) => (
                <button
                  key={id}
                  type="button"
                  onClick={() => write([...visible, id])}
                  className="flex cursor-pointer items-center gap-1 rounded-full border border-border bg-surface px-2.5 py-1 text-[12px] hover:bg-surface-2"
                >
                  <span aria-hidden="true">+</span>
                  {label(id)}
                </button>
              ))}
            </div>
          )}
        </div>
        <div className="flex flex-col gap-[6px]">
          <h3 id={previewId} className="text-[11px] uppercase" style={{ color: "var(--color-text-secondary)" }}>
            {t("settings.contextMenu.preview")}
          </h3>
          <p className="m-0 text-[11px]" style={{ color: "var(--color-text-secondary)" }}>
            {t("settings.contextMenu.previewHint")}
          </p>
          <Preview labelledBy={previewId} actions={visible} more={showMore && hidden.length > 0} label={label} />
        </div>
      </div>
    </SettingSection>
  );
}

function Preview({ labelledBy, actions, more, label }: { labelledBy: string; actions: MenuAction[]; more: boolean; label: (id: MenuAction) => string }) {
  const { t } = useTranslation();
  const row = "cursor-default select-none rounded-[6px] px-2.5 py-1 text-[13px] hover:bg-accent hover:text-accent-fg";
  return (
    <ul
      aria-labelledby={labelledBy}
      className="m-0 flex max-w-full min-w-[180px] list-none flex-col self-start rounded-[10px] border border-border bg-card-base p-1"
    >
      {actions.map((id) => (
        <li key={id} className={`${row} ${DANGER.has(id) ? "text-danger" : "text-text"}`}>
          {label(id)}
        </li>
      ))}
      {more && (
        <li className={`${row} italic text-text-secondary`}>
          {t("settings.contextMenu.morePreviewLabel")}
        </li>
      )}
      {actions.length === 0 && !more && (
        <li className="cursor-default select-none px-2.5 py-1 text-[13px] italic text-text-secondary">
          —
        </li>
      )}
    </ul>
  );
}
