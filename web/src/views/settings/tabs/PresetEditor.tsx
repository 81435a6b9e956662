// One quick preset: its label, target format, the extensions it applies to and its image options.
import { useState } from "react";
import { useTranslation } from "../../../i18n";
import type { ConversionKind, QuickConvertPreset } from "../../../bridge/records";
import { Dropdown } from "../../../ui/Dropdown";
import { Icon } from "../../../ui/Icon";
import { SettingRow } from "../../../ui/SettingRow";
import { Slider } from "../../../ui/Slider";
import { Toggle } from "../../../ui/Toggle";
import { DOCUMENT_FORMATS, IMAGE_FORMATS, MAX_DIMENSION_RANGE, QUALITY_RANGE } from "../conversion";

export const IMAGE_CHIPS = ["png", "jpg", "jpeg", "gif", "webp", "bmp", "tiff"] as const;
export const DOCUMENT_CHIPS = ["md", "markdown", "html", "htm", "txt", "pdf"] as const;

const FORMATS = [...IMAGE_FORMATS, ...DOCUMENT_FORMATS];
const IMAGE_VALUES = new Set<string>(IMAGE_FORMATS.map((f) => f.value));
const RESIZE_ON_PX = 2048;

export interface PresetEditorProps {
  preset: QuickConvertPreset;
  onChange: (fields: Partial<QuickConvertPreset>) => void;
  onRemove: () => void;
}

/** Lower case without one leading ".", the form the chips compare with. */
export function normaliseExtensions(list: readonly string[] | undefined): string[] {
  return (list ?? []).map((e) => {
    const lower = e.toLowerCase();
    return lower.startsWith(".") ? lower.slice(1) : lower;
  });
}

/** The kind a format choice gives: image options kept across image formats, else the defaults. */
export function kindForFormat(old: ConversionKind, format: string): ConversionKind {
  if (IMAGE_VALUES.has(format)) {
    const f = format as Extract<ConversionKind, { type: "image" }>["format"];
    return old.type === "image" ? { ...old, format: f } : { type: "image", format: f, quality: 85, maxDimension: null };
  }
  return { type: "document", format: format as Extract<ConversionKind, { type: "document" }>["format"] };
}

function Chip({ pressed, onClick, children, strong = false, idle }: { pressed: boolean; onClick: () => void; children: string; strong?: boolean; idle?: string }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onClick={onClick}
      className={`cursor-pointer rounded-full border border-border px-[8px] py-[2px] text-[11px] ${strong ? "font-medium" : "tracking-wider"}`}
      style={
        pressed
          ? { backgroundColor: "rgb(var(--accent-rgb) / 0.14)", color: "var(--color-accent)" }
          : { backgroundColor: idle, color: "var(--color-text-secondary)" }
      }
    >
      {children}
    </button>
  );
}

const small = (text: string) => <span className="text-[11.5px]">{text}</span>;

export function PresetEditor({ preset, onChange, onRemove }: PresetEditorProps) {
  const { t } = useTranslation();
  const [removeHover, setRemoveHover] = useState(false);
  const kind = preset.kind;
  const chips = kind.type === "image" ? IMAGE_CHIPS : DOCUMENT_CHIPS;
  const current = normaliseExtensions(preset.sourceExtensions);

  const chooseFormat = (format: string) => {
    const next = kindForFormat(kind, format);
    onChange(next.type === kind.type ? { kind: next } : { kind: next, sourceExtensions: [] });
  };
  const toggleChip = (ext: string) =>
    onChange({ sourceExtensions: current.includes(ext) ? current.filter((e) => e !== ext) : [...current, ext] });

  return (
    <div className="flex flex-col gap-[6px] rounded-[10px] bg-surface px-[10px] py-[8px]" data-preset-id={preset.id}>
      <div className="flex items-center gap-[8px]">
        <input
          type="text"
          value={preset.label}
          placeholder={t("convert.preset.label")}
          aria-label={t("convert.preset.label")}
          onChange={(e) => onChange({ label: e.currentTarget.value })}
          className="min-w-0 flex-1 rounded-[8px] border border-border bg-surface-2 px-[8px] py-[4px] text-[12px] text-text outline-none"
        />
        <Dropdown ariaLabel={t("convert.format")} value={kind.format} options={FORMATS} onChange={chooseFormat} />
        <button
          type="button"
          aria-label={t("convert.preset.remove")}
          onClick={onRemove}
          onMouseEnter={() => setRemoveHover(true)}
          onMouseLeave={() => setRemoveHover(false)}
          className="flex h-[24px] w-[24px] shrink-0 cursor-pointer items-center justify-center rounded-full"
          style={{
            backgroundColor: removeHover ? "var(--color-danger-bg)" : undefined,
            color: removeHover ? "var(--color-danger)" : "var(--color-text-tertiary)",
          }}
        >
          <Icon name="trash" size={12} />
        </button>
      </div>
      <div className="flex flex-col gap-[4px]">
        <span className="text-[11px] text-text-secondary">{t("convert.preset.appliesTo")}</span>
        <div className="flex flex-wrap gap-[6px]" role="group" aria-label={t("convert.preset.appliesTo")}>
          <Chip strong pressed={current.length === 0} idle="var(--color-surface-2)" onClick={() => onChange({ sourceExtensions: [] })}>
            {t("convert.preset.all")}
          </Chip>
          {chips.map((ext) => (
            <Chip key={ext} pressed={current.includes(ext)} onClick={() => toggleChip(ext)}>
              {ext.toUpperCase()}
            </Chip>
          ))}
        </div>
      </div>
      {kind.type === "image" && (
        <div className="-mx-[10px] flex flex-col">
          {(kind.format === "webp" || kind.format === "jpeg") && (
            <SettingRow
              label={small(t("convert.quality"))}
              hint={
                kind.format === "webp" ? (
                  <span className="text-[10.5px]">{t("convert.preset.webpHint")}</span>
                ) : undefined
              }
              control={
                <Slider
                  value={kind.quality}
                  {...QUALITY_RANGE}
                  disabled={kind.format === "webp"}
                  onChange={(quality) => onChange({ kind: { ...kind, quality } })}
                />
              }
            />
          )}
          <SettingRow
            label={small(t("convert.resize"))}
            control={
              <Toggle
                label={t("convert.resize")}
                checked={kind.maxDimension != null}
                onChange={(on) => onChange({ kind: { ...kind, maxDimension: on ? RESIZE_ON_PX : null } })}
              />
            }
          />
          {kind.maxDimension != null && (
            <SettingRow
              label={small(t("convert.maxDimension"))}
              control={
                <Slider
                  value={kind.maxDimension}
                  {...MAX_DIMENSION_RANGE}
                  suffix="px"
                  onChange={(maxDimension) => onChange({ kind: { ...kind, maxDimension } })}
                />
              }
            />
          )}
        </div>
      )}
    </div>
  );
}
