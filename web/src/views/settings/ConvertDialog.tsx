// The modal that converts stash items: target format and options, a size estimate for image
// targets, and one command for the whole list. Mounted at its first opening, then kept for the page's life.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "../../i18n";
import { invoke } from "../../bridge/bridge";
import type { ConversionEstimate, ConversionKind, DocumentFormat, ImageFormat, StashItem } from "../../bridge/records";
import { ConvertDialogStore, useConvertDialog } from "../../stores/convertDialog";
import { Button } from "../../ui/Button";
import { Dropdown } from "../../ui/Dropdown";
import { Icon } from "../../ui/Icon";
import { Modal } from "../../ui/Modal";
import { SettingRow } from "../../ui/SettingRow";
import { SettingSection } from "../../ui/SettingSection";
import { Slider } from "../../ui/Slider";
import { Toggle } from "../../ui/Toggle";
import { conversionFamilyOf, DOCUMENT_FORMATS, estimateText, IMAGE_FORMATS, MAX_DIMENSION_RANGE, QUALITY_RANGE, startingOptions } from "./conversion";

/** Quiet time after the last change before the estimate is asked for. */
export const ESTIMATE_DEBOUNCE_MS = 240;

const START_OPTIONS: ConversionKind = { type: "image", format: "webp", quality: 85, maxDimension: null };
const RESIZE_ON_PX = 2048;
const TILES = 4;

function Tile({ item }: { item: StashItem }) {
  return (
    <div
      title={item.name}
      className="flex h-[48px] w-[48px] shrink-0 items-center justify-center overflow-hidden rounded-[10px] border border-border bg-surface-2 text-text-secondary"
    >
      {item.kind === "image" && item.preview ? (
        <img src={item.preview} alt="" className="h-full w-full object-cover" />
      ) : (
        <Icon name="file" size={18} />
      )}
    </div>
  );
}

export function ConvertDialog() {
  const { t } = useTranslation();
  const open = useConvertDialog((s) => s.open);
  const itemIds = useConvertDialog((s) => s.itemIds);
  const intent = useConvertDialog((s) => s.intent);
  const close = useConvertDialog((s) => s.close);

  const [items, setItems] = useState<StashItem[]>([]);
  const [options, setOptions] = useState<ConversionKind>(START_OPTIONS);
  const [estimate, setEstimate] = useState<ConversionEstimate | null>(null);
  const [estimating, setEstimating] = useState(false);
  const [running, setRunning] = useState(false);

  // Every change of `open` or `itemIds` is a new opening; answers of an older one are dropped.
  const opening = useRef(0);
  const runningIn = useRef<number | null>(null);

  useEffect(() => {
    const mine = ++opening.current;
    // A run of an earlier opening no longer holds this one's button.
    runningIn.current = null;
    setRunning(false);
    if (!open || itemIds.length === 0) return;
    const current = () => opening.current === mine;
    void (async () => {
      try {
        const stash = await invoke("get_stash_items");
        if (!current()) return;
        const wanted = new Set(itemIds);
        const chosen = stash.filter((item) => wanted.has(item.id));
        setItems(chosen);
        const prefs = await invoke("get_preferences");
        if (!current() || chosen.length === 0) return;
        setOptions(startingOptions(prefs.conversion, chosen[0].name, intent));
      } catch (error) {
        console.error("convert dialog load failed:", error);
      }
    })();
  }, [open, itemIds, intent]);

  const first = items.length > 0 ? items[0] : undefined;
  const firstId = first?.id;

  // One estimate per pause in the changes, for the first item only.
  const estimateSeq = useRef(0);
  useEffect(() => {
    const mine = ++estimateSeq.current;
    if (!open || firstId === undefined || options.type !== "image") {
      setEstimate(null);
      setEstimating(false);
      return;
    }
    setEstimating(true);
    const timer = setTimeout(() => {
      invoke("estimate_conversion", { id: firstId, options }).then(
        (answer) => {
          if (estimateSeq.current !== mine) return;
          setEstimate(answer);
          setEstimating(false);
        },
        (error) => {
          if (estimateSeq.current !== mine) return;
          console.error("estimate_conversion failed:", error);
          setEstimate(null);
          setEstimating(false);
        },
      );
    }, ESTIMATE_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [open, firstId, options]);

  const run = () => {
    if (itemIds.length === 0 || runningIn.current !== null) return;
    const mine = opening.current;
    runningIn.current = mine;
    setRunning(true);
    invoke("convert_stash_items", { ids: itemIds, options })
      .then(
        () => {
          // Only the opening that asked is closed: a later one may be showing other items.
          if (opening.current === mine) ConvertDialogStore.getState().close();
        },
        (error) => console.error("convert_stash_items failed", error),
      )
      .finally(() => {
        if (runningIn.current !== mine) return;
        runningIn.current = null;
        setRunning(false);
      });
  };

  if (itemIds.length === 0) return null;

  const family = first ? conversionFamilyOf(first.name) : "unknown";
  const imageFormats = options.type === "image" || family === "image";
  const formatControl = imageFormats ? (
    <Dropdown<ImageFormat>
      value={options.type === "image" ? options.format : "webp"}
      options={IMAGE_FORMATS}
      onChange={(format) =>
        setOptions(
          options.type === "image" ? { ...options, format } : { type: "image", format, quality: 85, maxDimension: null },
        )
      }
    />
  ) : (
    <Dropdown<DocumentFormat>
      value={options.format as DocumentFormat}
      options={DOCUMENT_FORMATS}
      onChange={(format) => setOptions({ type: "document", format })}
    />
  );

  const text = estimate ? estimateText(estimate) : "";
  const title =
    itemIds.length === 1 ? t("convert.title.one", { name: first?.name ?? "" }) : t("convert.title.many", { count: itemIds.length });

  return (
    <Modal
      open={open}
      onClose={close}
      width={460}
      title={title}
      subtitle={t("convert.subtitle")}
      footer={
        <>
          <Button variant="ghost" onClick={close}>
            {t("convert.cancel")}
          </Button>
          <Button variant="primary" disabled={running} onClick={run}>
            {running ? t("convert.running") : t("convert.run")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-[16px] pt-[4px]">
        {items.length > 0 && (
          <div className="flex items-center gap-[8px]" data-testid="convert-tiles">
            {items.slice(0, TILES).map((item) => (
              <Tile key={item.id} item={item} />
            ))}
            {items.length > TILES && (
              <span className="text-[11px] text-text-secondary">{`+${items.length - TILES} more`}</span>
            )}
          </div>
        )}
        <SettingSection>
          <SettingRow leading={<Icon name="image" size={16} />} label={t("convert.format")} control={formatControl} />
          {options.type === "image" && (options.format === "jpeg" || options.format === "webp") && (
            <SettingRow
              label={t("convert.quality")}
              hint={options.format === "webp" ? t("convert.qualityWebpHint") : undefined}
              control={
                <Slider
                  value={options.quality}
                  {...QUALITY_RANGE}
                  disabled={options.format === "webp"}
                  onChange={(quality) => setOptions({ ...options, quality })}
                />
              }
            />
          )}
          {options.type === "image" && (
            <SettingRow
              label={t("convert.resize")}
              hint={
                options.maxDimension != null
                  ? t("convert.resizeOnHint", { px: options.maxDimension })
                  : t("convert.resizeOffHint")
              }
              control={
                <Toggle
                  label={t("convert.resize")}
                  checked={options.maxDimension != null}
                  onChange={(on) => setOptions({ ...options, maxDimension: on ? RESIZE_ON_PX : null })}
                />
              }
            />
          )}
          {options.type === "image" && options.maxDimension != null && (
            <SettingRow
              label={t("convert.maxDimension")}
              control={
                <Slider
                  value={options.maxDimension}
                  {...MAX_DIMENSION_RANGE}
                  suffix="px"
                  onChange={(maxDimension) => setOptions({ ...options, maxDimension })}
                />
              }
            />
          )}
          {options.type === "image" && (text !== "" || estimating) && (
            <SettingRow
              leading={<Icon name="sparkle" size={16} />}
              label={t("convert.estimate")}
              control={
                <span className="text-mono flex items-center gap-[6px] text-[12px] text-text-secondary" data-testid="convert-estimate">
                  {estimating && (
                    <span
                      className="qv-spinner"
                      role="status"
                      aria-label={t("convert.estimating")}
                      style={{ width: 11, height: 11 }}
                    />
                  )}
                  <span>{estimating && text === "" ? "…" : text}</span>
                </span>
              }
            />
          )}
        </SettingSection>
      </div>
    </Modal>
  );
}
