// Batch conversion of checked stash items and the editor of the dock's quick presets; writes
// only the `conversion` group.
import { useState } from "react";
import { useTranslation } from "../../../i18n";
import { useReducedMotion } from "../../../appearance/hooks";
import { invoke } from "../../../bridge/bridge";
import { useEvent, useMountFetch } from "../../../bridge/hooks";
import type { QuickConvertPreset, StashItem } from "../../../bridge/records";
import { ConvertDialogStore } from "../../../stores/convertDialog";
import { Button } from "../../../ui/Button";
import { fileKindIcon } from "../../../ui/fileKindIcon";
import { Icon } from "../../../ui/Icon";
import { useMotionLibraryAtMount } from "../../../ui/motionLibrary";
import { SettingSection } from "../../../ui/SettingSection";
import { newPresetId, presetLabel } from "../conversion";
import type { TabProps } from "../tabContract";
import { PresetEditor } from "./PresetEditor";

function ItemRow({ item, checked, onToggle }: { item: StashItem; checked: boolean; onToggle: (on: boolean) => void }) {
  return (
    <label
      className="flex cursor-pointer items-center gap-[8px] rounded-[8px] px-[8px] py-[4px]"
      style={{ backgroundColor: checked ? "var(--color-surface-2)" : undefined }}
    >
      <input
        type="checkbox"
        checked={checked}
        onChange={(e) => onToggle(e.currentTarget.checked)}
        className="h-[14px] w-[14px] shrink-0"
        style={{ accentColor: "var(--color-accent)" }}
      />
      <span className="flex h-[24px] w-[24px] shrink-0 items-center justify-center rounded-[6px] bg-surface-2 text-text-secondary">
        <Icon name={fileKindIcon(item.name)} size={12} />
      </span>
      <span className="min-w-0 truncate text-[12px]">{item.name}</span>
    </label>
  );
}

// Two entries may share an id in a stored list; the place keeps their keys apart.
function presetKey(presets: readonly QuickConvertPreset[], preset: QuickConvertPreset, index: number): string {
  return `${preset.id}#${presets.findIndex((p) => p.id === preset.id) === index ? "" : index}`;
}

export function ConvertTab({ prefs, update }: TabProps) {
  const { t } = useTranslation();
  const reduced = useReducedMotion();
  const lib = useMotionLibraryAtMount();
  const [items, setItems] = useState<StashItem[]>([]);
  const [selected, setSelected] = useState<string[]>([]);

  const refresh = useMountFetch(
    () => invoke("get_stash_items"),
    (answer) => setItems(answer),
    (error) => console.error("get_stash_items failed:", error),
  );
  useEvent("stash-changed", () => refresh());

  const check = (id: string, on: boolean) =>
    setSelected((s) => (on ? (s.includes(id) ? s : [...s, id]) : s.filter((x) => x !== id)));

  const conversion = prefs.conversion;
  const presets = conversion.quickPresets;
  const writePresets = (quickPresets: QuickConvertPreset[]) => update({ conversion: { ...conversion, quickPresets } });
  const addPreset = () => {
    const kind = { type: "image", format: "webp", quality: 85, maxDimension: null } as const;
    writePresets([...presets, { id: newPresetId(Date.now(), presets), label: presetLabel(kind), kind, sourceExtensions: [] }]);
  };
  const changePreset = (id: string, fields: Partial<QuickConvertPreset>) =>
    writePresets(presets.map((p) => (p.id === id ? { ...p, ...fields } : p)));
  const removePreset = (id: string) => writePresets(presets.filter((p) => p.id !== id));

  const motionOf = reduced
    ? {}
    : {
        initial: { opacity: 0, y: 4 },
        animate: { opacity: 1, y: 0, scale: 1 },
        exit: { opacity: 0, scale: 0.98 },
        transition: { duration: 0.14 },
      };

  const editorOf = (preset: QuickConvertPreset) => (
    <PresetEditor preset={preset} onChange={(fields) => changePreset(preset.id, fields)} onRemove={() => removePreset(preset.id)} />
  );

  return (
    <div className="flex flex-col gap-[20px]">
      <SettingSection title={t("convert.settings.batch")} description={t("convert.settings.batchDescription")}>
        {items.length === 0 ? (
          <p className="text-hint my-[16px] px-4" style={{ color: "var(--color-text-tertiary)" }}>
            {t("convert.settings.noItems")}
          </p>
        ) : (
          <div className="flex flex-col gap-[8px] p-[8px]">
            <div className="flex max-h-[180px] flex-col gap-[2px] overflow-y-auto rounded-[10px] bg-surface p-[4px]">
              {items.map((item) => (
                <ItemRow key={item.id} item={item} checked={selected.includes(item.id)} onToggle={(on) => check(item.id, on)} />
              ))}
            </div>
            <div className="flex items-center justify-between gap-[8px]">
              <div className="flex items-center gap-[4px]">
                <Button variant="ghost" onClick={() => setSelected(items.map((i) => i.id))}>
                  {t("convert.settings.selectAll")}
                </Button>
                <Button variant="ghost" onClick={() => setSelected([])}>
                  {t("convert.settings.clearSelection")}
                </Button>
              </div>
              <Button
                variant="primary"
                disabled={selected.length === 0}
                onClick={() => ConvertDialogStore.getState().openFor(selected)}
              >
                {`${t("convert.settings.convertSelected")} (${selected.length})`}
              </Button>
            </div>
          </div>
        )}
      </SettingSection>
      <SettingSection title={t("convert.settings.presets")} description={t("convert.settings.presetsDescription")}>
        <div className="flex flex-col gap-[4px] p-[8px]">
          {lib ? (
            <lib.AnimatePresence initial={false}>
              {presets.map((preset, index) => (
                <lib.motion.div key={presetKey(presets, preset, index)} layout={!reduced} {...motionOf}>
                  {editorOf(preset)}
                </lib.motion.div>
              ))}
            </lib.AnimatePresence>
          ) : (
            presets.map((preset, index) => <div key={presetKey(presets, preset, index)}>{editorOf(preset)}</div>)
          )}
          {presets.length === 0 && (
            <p className="text-hint m-0 px-[8px]" style={{ color: "var(--color-text-tertiary)" }}>
              {t("convert.settings.noPresets")}
            </p>
          )}
          <div>
            <Button variant="secondary" leading={<Icon name="sparkle" size={12} />} onClick={addPreset}>
              {t("convert.settings.addPreset")}
            </Button>
          </div>
        </div>
      </SettingSection>
    </div>
  );
}
