// Where and how the dock shows itself, what a drop does, its hotkey, hover modifiers and
// capacity; writes the `dropZone` group, `general.stashSlotLimit` and, with the screen edge,
// `activation.dwellEdge`.
import { useState } from "react";
import { useTranslation } from "../../../i18n";
import type { DropZoneSettings, MultiSelectModifier, QuickLookModifier, ScreenEdge } from "../../../bridge/records";
import { emitToast } from "../../../bridge/toast";
import { HotkeyRecorder } from "../../../keys/HotkeyRecorder";
import { Dropdown } from "../../../ui/Dropdown";
import { Icon } from "../../../ui/Icon";
import { SettingRow } from "../../../ui/SettingRow";
import { SettingSection } from "../../../ui/SettingSection";
import { Slider } from "../../../ui/Slider";
import type { TabProps } from "../tabContract";
import { rowIcon } from "./rowIcon";
// The right-click menu editor is built on its own; this import is where it plugs in.
import { ContextMenuEditor } from "./ContextMenuEditor";

// What the core assumes for a field the stored record leaves out.
const DEFAULTS = {
  edgeAlignment: "center",
  edgeDistancePx: 12,
  dragInMode: "move",
  tooltipDelayMs: 300,
  quicklookModifier: "shift",
  multiSelectModifier: "shift",
} as const;

const SLOT_LIMIT_MAX = 50;

const W = 64;
const H = 40;
const PILL = 5;
const INSET = 4;

/** The pill's rectangle in the 64 x 40 screen picture for a dock on `edge`. */
export function pillRect(edge: ScreenEdge): { x: number; y: number; width: number; height: number } {
  if (edge === "top" || edge === "bottom") {
    return { x: W * 0.24, y: edge === "top" ? INSET : H - INSET - PILL, width: W * 0.52, height: PILL };
  }
  return { x: edge === "left" ? INSET : W - INSET - PILL, y: H * 0.28, width: PILL, height: H * 0.44 };
}

function EdgeDiagram({ edge }: { edge: ScreenEdge }) {
  const { t } = useTranslation();
  const pill = pillRect(edge);
  return (
    <svg role="img" aria-label={t("settings.edgeDiagram", { edge })} width={W} height={H} viewBox={`0 0 ${W} ${H}`} className="shrink-0">
      <rect x={1} y={1} width={W - 2} height={H - 2} rx={5} fill="var(--color-surface)" stroke="var(--color-border-strong)" strokeWidth={1} />
      <rect {...pill} rx={PILL / 2} fill="rgb(var(--accent-rgb))" />
    </svg>
  );
}

function PillInteractionButton({ expanded, onClick }: { expanded: boolean; onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      aria-expanded={expanded}
      onClick={onClick}
      className="mx-3.5 flex cursor-pointer items-center justify-between gap-3 rounded-[12px] px-4 py-2.5 text-left hover:bg-surface-2"
    >
      <span className="min-w-0">
        <span className="block text-[13px] font-medium text-text">{t("settings.pillInteraction")}</span>
        <span className="block text-[11px] text-text-secondary">{t("settings.pillInteractionHint")}</span>
      </span>
      <Icon
        name="chevron"
        size={16}
        className="shrink-0 text-text-secondary transition-transform duration-[160ms]"
        style={{ transform: expanded ? "rotate(180deg)" : undefined }}
      />
    </button>
  );
}

export function DockTab({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const zone = prefs.dropZone;
  const set = (change: Partial<DropZoneSettings>) => update({ dropZone: { ...zone, ...change } });
  const [pillOpen, setPillOpen] = useState(false);

  const chooseEdge = (edge: ScreenEdge) => {
    if (edge !== "bottom") {
      emitToast("info", t("settings.edgeComingSoonToast"), t("settings.edgeComingSoonHint")).catch((error) =>
        console.error("dock-notify failed:", error),
      );
      return;
    }
    // The dwell trigger watches the edge the dock is pinned to: both change in one write.
    update({ dropZone: { ...zone, edgeSide: "bottom" }, activation: { ...prefs.activation, dwellEdge: "bottom" } });
  };

  const edges: { value: ScreenEdge; label: string }[] = [
    { value: "bottom", label: t("settings.edgeBottom") },
    { value: "top", label: t("settings.edgeTopComingSoon") },
    { value: "left", label: t("settings.edgeLeftComingSoon") },
    { value: "right", label: t("settings.edgeRightComingSoon") },
  ];
  const modifiers = [
    { value: "shift", label: t("settings.modifierShift") },
    { value: "control", label: t("settings.modifierControl") },
    { value: "option", label: t("settings.modifierOption") },
    { value: "command", label: t("settings.modifierCommand") },
  ] as const;
  const dragInMode = zone.dragInMode ?? DEFAULTS.dragInMode;

  const labels = {
    positionMode: t("settings.positionMode"),
    edgeSide: t("settings.dockEdgeSide"),
    edgeAlignment: t("settings.edgeAlignment"),
    dragInMode: t("settings.dragInMode"),
    hideBehavior: t("settings.hideBehavior"),
    quicklook: t("settings.quicklookModifier"),
    multiSelect: t("settings.multiSelectModifier"),
  };

  return (
    <div className="flex flex-col gap-[20px]">
      <SettingSection title={t("settings.placement")} description={t("settings.placementHint")}>
        <SettingRow
          leading={rowIcon("dock")}
          label={labels.positionMode}
          control={
            <Dropdown
              ariaLabel={labels.positionMode}
              value={zone.positionMode}
              options={[
                { value: "edge", label: t("settings.posEdge") },
                { value: "cursor", label: t("settings.posCursor") },
              ]}
              onChange={(positionMode) => set({ positionMode })}
            />
          }
        />
        {zone.positionMode === "edge" && [
          <SettingRow
            key="edge"
            label={labels.edgeSide}
            hint={t("settings.dockEdgeSideHint")}
            control={
              <div className="flex items-center gap-[8px]">
                <EdgeDiagram edge={zone.edgeSide} />
                <Dropdown ariaLabel={labels.edgeSide} value={zone.edgeSide} options={edges} onChange={chooseEdge} />
              </div>
            }
          />,
          <SettingRow
            key="alignment"
            label={labels.edgeAlignment}
            hint={t("settings.edgeAlignmentHint")}
            control={
              <Dropdown
                ariaLabel={labels.edgeAlignment}
                value={zone.edgeAlignment ?? DEFAULTS.edgeAlignment}
                options={[
                  { value: "start", label: t("settings.alignStart") },
                  { value: "center", label: t("settings.alignCenter") },
                  { value: "end", label: t("settings.alignEnd") },
                ]}
                onChange={(edgeAlignment) => set({ edgeAlignment })}
              />
            }
          />,
          <SettingRow
            key="distance"
            label={t("settings.edgeDistance")}
            hint={t("settings.edgeDistanceHint")}
            control={
              <Slider
                value={zone.edgeDistancePx ?? DEFAULTS.edgeDistancePx}
                min={0}
                max={100}
                step={1}
                suffix="px"
                onChange={(edgeDistancePx) => set({ edgeDistancePx })}
              />
            }
          />,
        ]}
      </SettingSection>
      <SettingSection title={t("settings.behavior")} description={t("settings.behaviorHint")}>
        <SettingRow
          label={labels.dragInMode}
          hint={dragInMode === "move" ? t("settings.dragInMoveHint") : t("settings.dragInCopyHint")}
          control={
            <Dropdown
              ariaLabel={labels.dragInMode}
              value={dragInMode}
              options={[
                { value: "move", label: t("settings.dragInMove") },
                { value: "copy", label: t("settings.dragInCopy") },
              ]}
              onChange={(mode) => set({ dragInMode: mode })}
            />
          }
        />
        <SettingRow
          label={labels.hideBehavior}
          hint={zone.hideBehavior === "peek" ? t("settings.hidePeekHint") : t("settings.hideAutoHint")}
          control={
            <Dropdown
              ariaLabel={labels.hideBehavior}
              value={zone.hideBehavior}
              options={[
                { value: "autoHide", label: t("settings.hideAuto") },
                { value: "peek", label: t("settings.hidePeek") },
              ]}
              onChange={(hideBehavior) => set({ hideBehavior })}
            />
          }
        />
        <SettingRow
          leading={rowIcon("keyboard")}
          label={t("settings.toggleHotkey")}
          hint={t("settings.toggleHotkeyHint")}
          control={<HotkeyRecorder combo={zone.toggleHotkey} requireModifier onChange={(toggleHotkey) => set({ toggleHotkey })} />}
        />
      </SettingSection>
      <div className="flex flex-col gap-[8px]">
        <PillInteractionButton expanded={pillOpen} onClick={() => setPillOpen((open) => !open)} />
        {pillOpen && (
          <SettingSection>
            <SettingRow
              leading={rowIcon("sliders")}
              label={t("settings.tooltipDelay")}
              hint={t("settings.tooltipDelayHint")}
              control={
                <Slider
                  value={zone.tooltipDelayMs ?? DEFAULTS.tooltipDelayMs}
                  min={0}
                  max={1200}
                  step={50}
                  suffix="ms"
                  onChange={(tooltipDelayMs) => set({ tooltipDelayMs })}
                />
              }
            />
            <SettingRow
              leading={rowIcon("keyboard")}
              label={labels.quicklook}
              hint={t("settings.quicklookModifierHint")}
              control={
                <Dropdown<QuickLookModifier>
                  ariaLabel={labels.quicklook}
                  value={zone.quicklookModifier ?? DEFAULTS.quicklookModifier}
                  options={[{ value: "none", label: t("settings.modifierNone") }, ...modifiers]}
                  onChange={(quicklookModifier) => set({ quicklookModifier })}
                />
              }
            />
            <SettingRow
              leading={rowIcon("keyboard")}
              label={labels.multiSelect}
              hint={t("settings.multiSelectModifierHint")}
              control={
                <Dropdown<MultiSelectModifier>
                  ariaLabel={labels.multiSelect}
                  value={zone.multiSelectModifier ?? DEFAULTS.multiSelectModifier}
                  options={modifiers}
                  onChange={(multiSelectModifier) => set({ multiSelectModifier })}
                />
              }
            />
          </SettingSection>
        )}
      </div>
      <SettingSection title={t("settings.capacity")} description={t("settings.capacityHint")}>
        <SettingRow
          label={t("settings.stashLimit")}
          control={
            <Slider
              value={Math.min(prefs.general.stashSlotLimit, SLOT_LIMIT_MAX)}
              min={1}
              max={SLOT_LIMIT_MAX}
              step={1}
              onChange={(stashSlotLimit) => update({ general: { ...prefs.general, stashSlotLimit } })}
            />
          }
        />
      </SettingSection>
      <ContextMenuEditor prefs={prefs} update={update} />
    </div>
  );
}
