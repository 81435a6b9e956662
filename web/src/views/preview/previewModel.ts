// What the quick preview decides from an item alone: its id in the address, which renderer
// shows it, and its size and type lines.
import type { StashItem } from "../../bridge/records";

export const TEXT_LIMIT_BYTES = 1_048_576;
export const NATIVE_PREVIEW_PX = 768;
export const NOT_IN_STASH = "This item is no longer in the stash.";
export const SEPARATOR = " · ";

const TEXT_EXTENSIONS = new Set(
  "txt md markdown json toml yaml yml xml csv log rs ts tsx js jsx css scss py sh bat ps1 cfg ini c cpp cc h hpp go java kt swift rb php sql".split(" "),
);
const NATIVE_EXTENSIONS = new Set(
  "pdf doc ppt xls rtf pages key numbers mp4 mov m4v avi mkv webm mp3 m4a flac wav heic heif raw cr2 nef tif tiff usdz obj stl".split(" "),
);

/** The item id of an address hash: what follows the first "/" of a hash that begins "#preview". */
export function itemIdFromHash(hash: string): string | null {
  const h = hash.startsWith("#") ? hash.slice(1) : hash;
  if (!h.startsWith("preview")) return null;
  const slash = h.indexOf("/");
  if (slash < 0) return null;
  const id = h.slice(slash + 1);
  return id === "" ? null : id;
}

/** After the last ".", lower-cased; a name without a dot is its own extension. */
export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

export type Renderer = "image" | "html" | "folder" | "native" | "text" | "info";

export function rendererFor(item: StashItem): Renderer {
  const ext = extensionOf(item.name);
  const preview = item.preview ?? "";
  if ((item.kind === "image" && preview !== "") || preview.startsWith("data:image/")) return "image";
  if ((ext === "html" || ext === "htm") && item.stagedPath) return "html";
  if (item.kind === "folder") return "folder";
  if (item.stagedPath && NATIVE_EXTENSIONS.has(ext)) return "native";
  if (item.kind === "text" || TEXT_EXTENSIONS.has(ext)) return "text";
  return "info";
}

const UNITS = ["B", "KB", "MB", "GB", "TB"];

export function formatPreviewSize(bytes: number): string {
  if (bytes <= 0) return "0 B";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${UNITS[unit]}`;
}

/** The footer's left side: the type and the size, each only when there is one. */
export function previewMeta(item: StashItem | null): string {
  if (!item) return "";
  const parts: string[] = [];
  if (item.mimeType) parts.push(item.mimeType);
  if (item.sizeBytes > 0) parts.push(formatPreviewSize(item.sizeBytes));
  return parts.join(SEPARATOR);
}

/**
 * How long a piece of a long text is before it is cut at the next line end. The engines spend time
 * on every piece, laid out or not, so pieces are not made smaller than a few screens.
 */
export const TEXT_BLOCK_CHARS = 16_384;

/**
 * The first piece is shorter. Every line of a piece near the view is laid out before the first
 * frame, and the engines count a few screens past the view as near: at the window's usual size
 * this piece reaches past them, so the first frame lays out its lines alone.
 */
export const FIRST_BLOCK_CHARS = 8_192;

/**
 * The text in pieces that put it back together exactly: each piece but the last ends with a line
 * end and holds at least `size` characters (the first at least `first`), so a line is never cut
 * (a "\r\n" stays whole, and a line of any length stays one piece). A text of up to `size`
 * characters is one piece.
 */
export function textBlocks(text: string, size = TEXT_BLOCK_CHARS, first = size): string[] {
  if (text.length <= size) return [text];
  const blocks: string[] = [];
  let start = 0;
  let least = first;
  while (text.length - start > least) {
    const end = text.indexOf("\n", start + least - 1);
    if (end < 0) break;
    blocks.push(text.slice(start, end + 1));
    start = end + 1;
    least = size;
  }
  if (start < text.length) blocks.push(text.slice(start));
  return blocks;
}

/** Rows a piece takes when lines wrap at `columns` characters: a guess for space held before its layout. */
export function estimatedRows(block: string, columns: number): number {
  let rows = 0;
  let start = 0;
  for (;;) {
    const end = block.indexOf("\n", start);
    const length = (end < 0 ? block.length : end) - start;
    if (end < 0 && length === 0) break;
    rows += Math.max(1, Math.ceil(length / columns));
    if (end < 0) break;
    start = end + 1;
  }
  return Math.max(rows, 1);
}

export function isAppBundle(name: string): boolean {
  return name.toLowerCase().endsWith(".app");
}

const XLINK = "http://www.w3.org/1999/xlink";

/**
 * The HTML file's text with its link targets taken out. The frame already may not navigate,
 * but the browser opens a connection to a link's host as soon as it is pressed; a preview
 * has no use for links, so the page leaves none to press.
 */
export function withoutLinkTargets(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const links = doc.querySelectorAll("a, area");
  if (links.length === 0) return html;
  for (const link of links) {
    link.removeAttribute("href");
    link.removeAttributeNS(XLINK, "href");
    link.removeAttribute("ping");
  }
  const doctype = doc.doctype ? `<!DOCTYPE ${doc.doctype.name}>` : "";
  return doctype + doc.documentElement.outerHTML;
}
