// What the Convert tab and the convert dialog share: format lists, families, labels and the
// dialog's size texts.
import type { ConversionKind, ConversionSettings, DocumentFormat, ImageFormat, QuickConvertPreset } from "../../bridge/records";

export type ConversionFamily = "image" | "document" | "unknown";
export type ConvertIntent = "convert" | "resize";

export const IMAGE_FORMATS: readonly { value: ImageFormat; label: string }[] = [
  { value: "webp", label: "WebP" },
  { value: "jpeg", label: "JPEG" },
  { value: "png", label: "PNG" },
  { value: "gif", label: "GIF" },
];

export const DOCUMENT_FORMATS: readonly { value: DocumentFormat; label: string }[] = [
  { value: "markdown", label: "Markdown" },
  { value: "html", label: "HTML" },
  { value: "plainText", label: "Plain text" },
];

const IMAGE_EXTENSIONS = new Set(["png", "jpg", "jpeg", "gif", "webp", "bmp", "tif", "tiff"]);
const DOCUMENT_EXTENSIONS = new Set(["md", "markdown", "html", "htm", "txt", "text", "pdf"]);

/** The text after the last "." of a name, lower-cased; a name without "." whole. */
/** The range every "max dimension" slider offers, in pixels. */
export const MAX_DIMENSION_RANGE = { min: 256, max: 8192, step: 64 } as const;
export const QUALITY_RANGE = { min: 1, max: 100, step: 1, suffix: "%" } as const;

export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

/** The same lists as the core's family test, so the dialog offers what the core will take. */
export function conversionFamilyOf(name: string): ConversionFamily {
  const ext = extensionOf(name);
  if (IMAGE_EXTENSIONS.has(ext)) return "image";
  if (DOCUMENT_EXTENSIONS.has(ext)) return "document";
  return "unknown";
}

/** The label a new preset of this kind starts with. */
export function presetLabel(kind: ConversionKind): string {
  if (kind.type === "image") {
    switch (kind.format) {
      case "webp":
        return `WebP ${kind.quality}%`;
      case "jpeg":
        return `JPEG ${kind.quality}%`;
      case "png":
        return "PNG";
      case "gif":
        return "GIF";
    }
  }
  return DOCUMENT_FORMATS.find((f) => f.value === kind.format)?.label ?? kind.format;
}

/**
 * A new preset's id: "preset-" and the time in milliseconds; an id already taken (two adds in
 * one millisecond) gets "-2", "-3", … so every preset is edited and removed on its own.
 */
export function newPresetId(nowMs: number, taken: readonly QuickConvertPreset[]): string {
  const ids = new Set(taken.map((p) => p.id));
  const base = `preset-${nowMs}`;
  if (!ids.has(base)) return base;
  let n = 2;
  while (ids.has(`${base}-${n}`)) n += 1;
  return `${base}-${n}`;
}

/** The dialog's size text: empty for 0, then B, KB or MB with one decimal. */
export function sizeText(bytes: number): string {
  if (bytes === 0) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

export function estimateText(estimate: { bytes: number; before: number }): string {
  const { bytes, before } = estimate;
  if (before === 0) return sizeText(bytes);
  const change = bytes - before;
  const percent = Math.round((change / before) * 100);
  return `~${sizeText(bytes)} (${change >= 0 ? "+" : ""}${percent}%)`;
}

const RESIZE_FORMATS: Record<string, ImageFormat> = { png: "png", jpg: "jpeg", jpeg: "jpeg", gif: "gif", webp: "webp" };
const RESIZE_DEFAULT_PX = 2048;

/**
 * The options an opening starts with, from the first item's name. A resize keeps the item's
 * own format where the core can write it, so resizing a JPEG gives a JPEG.
 */
export function startingOptions(defaults: ConversionSettings, firstName: string, intent: ConvertIntent): ConversionKind {
  const family = conversionFamilyOf(firstName);
  if (family === "document") return defaults.defaultDocument;
  const image = defaults.defaultImage;
  if (intent !== "resize") return image;
  const fallback = image.type === "image" ? image : undefined;
  const own = RESIZE_FORMATS[extensionOf(firstName)];
  const format = own ?? fallback?.format ?? "webp";
  return {
    type: "image",
    format,
    quality: fallback && fallback.format === format ? fallback.quality : 85,
    maxDimension: fallback?.maxDimension ?? RESIZE_DEFAULT_PX,
  };
}
