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

// Texts are cut between user-perceived characters: never inside a surrogate pair, nor between a
// letter and its marks, nor inside an emoji sequence or a flag. Boundaries are looked for in a
// window before the cut that starts where one is sure (before an ASCII character, which no rule
// joins to what precedes it, unless it is the line feed of a CRLF); a character longer than the
// window is cut between its code points.
const CUT_WINDOW = 64;
const ANCHOR_REACH = 1024;
// Made on first use: the engine loads its break rules then, a cost no other preview pays.
let segmenter: Intl.Segmenter | null | undefined;
function graphemes(): Intl.Segmenter | null {
  if (segmenter === undefined) segmenter = typeof Intl !== "undefined" && "Segmenter" in Intl ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;
  return segmenter;
}

function sureBoundaryBefore(text: string, at: number): number | null {
  for (let i = at, stop = Math.max(0, at - ANCHOR_REACH); i >= stop; i -= 1) {
    if (i === 0) return 0;
    const unit = text.charCodeAt(i);
    if (unit < 0x80 && !(unit === 0x0a && text.charCodeAt(i - 1) === 0x0d)) return i;
  }
  return null;
}

/**
 * The last character boundary at or before `at`; when that would be the text's start, the first
 * one after it.
 */
export function characterBoundary(text: string, at: number): number {
  if (at <= 0) return 0;
  if (at >= text.length) return text.length;
  const segments = graphemes();
  if (segments) {
    const anchor = sureBoundaryBefore(text, Math.max(0, at - CUT_WINDOW));
    const from = anchor ?? Math.max(0, at - CUT_WINDOW);
    let best = -1;
    for (const { index } of segments.segment(text.slice(from, Math.min(text.length, at + CUT_WINDOW)))) {
      const point = from + index;
      if (point > at) {
        if (best <= 0 && point > 0) return point;
        break;
      }
      if (point > from || anchor !== null) best = point;
    }
    if (best > 0) return best;
  }
  const unit = text.charCodeAt(at);
  const before = text.charCodeAt(at - 1);
  const inPair = unit >= 0xdc00 && unit <= 0xdfff && before >= 0xd800 && before <= 0xdbff;
  return inPair ? at - 1 : at;
}

/**
 * The pieces that go into the first frame: the first `count` pieces, each one that is longer
 * than twice what a piece is meant to hold (a line without line ends) cut short at a character
 * boundary, and nothing after a cut one. The whole text follows after that frame, uncut.
 */
export function firstFrameBlocks(blocks: readonly string[], count: number, size = TEXT_BLOCK_CHARS, first = size): string[] {
  const shown: string[] = [];
  for (const [i, block] of blocks.slice(0, count).entries()) {
    const most = 2 * (i === 0 ? first : size);
    if (block.length <= most) {
      shown.push(block);
      continue;
    }
    shown.push(block.slice(0, characterBoundary(block, most)));
    break;
  }
  return shown;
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
 * The framed document's own policy: nothing is fetched but inline styles and data addresses.
 * It holds whether or not the engine hands the page's policy down to the frame.
 */
export const FRAME_POLICY = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:";

/** Link types by which a browser connects, resolves or fetches ahead; no policy stops all of them. */
const HINTS = new Set(["preconnect", "dns-prefetch", "prefetch", "preload", "modulepreload", "prerender", "compression-dictionary"]);

// A frame in the file holds a document of its own; deeper than this it is left empty.
const MAX_NESTED_FRAMES = 4;

// Serialising and parsing again may give a different tree; the text is taken once it stays clean.
const MAX_PASSES = 4;

/** The roots to search: the document and the contents of its templates, which become shadow trees. */
function scopes(root: ParentNode): ParentNode[] {
  const out = [root];
  for (let i = 0; i < out.length; i += 1) {
    for (const template of out[i].querySelectorAll("template")) out.push((template as HTMLTemplateElement).content);
  }
  return out;
}

function isHint(link: Element): boolean {
  const types = (link.getAttribute("rel") ?? "").toLowerCase().split(/[\t\n\f\r ]+/);
  return types.some((type) => HINTS.has(type));
}

function isRefresh(meta: Element): boolean {
  return (meta.getAttribute("http-equiv") ?? "").trim().toLowerCase() === "refresh";
}

/** Takes out of `doc` what could reach a server; true when it changed anything. */
function neutralise(doc: Document, depth: number): boolean {
  let changed = false;
  const drop = (element: Element) => {
    element.remove();
    changed = true;
  };
  const strip = (element: Element, name: string, namespace: string | null = null) => {
    if (!element.hasAttributeNS(namespace, name)) return;
    element.removeAttributeNS(namespace, name);
    changed = true;
  };
  for (const scope of scopes(doc)) {
    // Scripts never run in the frame, but speculation rules are scripts that fetch ahead.
    for (const script of scope.querySelectorAll("script")) drop(script);
    for (const link of scope.querySelectorAll("link")) if (isHint(link)) drop(link);
    for (const meta of scope.querySelectorAll("meta")) if (isRefresh(meta)) drop(meta);
    // The browser connects to a link's host as soon as it is pressed; a preview has no use for links.
    for (const link of scope.querySelectorAll("a, area")) {
      strip(link, "href");
      strip(link, "href", XLINK);
    }
    for (const element of scope.querySelectorAll("[ping], [attributionsrc]")) {
      strip(element, "ping");
      strip(element, "attributionsrc");
    }
    for (const frame of scope.querySelectorAll("iframe[srcdoc]")) {
      const inner = frame.getAttribute("srcdoc") ?? "";
      const clean = depth < MAX_NESTED_FRAMES ? inertDocument(inner, depth + 1) : "";
      if (clean !== inner) {
        frame.setAttribute("srcdoc", clean);
        changed = true;
      }
    }
  }
  const first = doc.head.firstElementChild;
  if (!(first?.localName === "meta" && first.getAttribute("http-equiv") === "Content-Security-Policy" && first.getAttribute("content") === FRAME_POLICY)) {
    const policy = doc.createElement("meta");
    policy.setAttribute("http-equiv", "Content-Security-Policy");
    policy.setAttribute("content", FRAME_POLICY);
    doc.head.prepend(policy);
    changed = true;
  }
  return changed;
}

// The doctype whole: its public and system ids decide between standards and quirks mode.
function serialise(doc: Document): string {
  const doctype = doc.doctype ? new XMLSerializer().serializeToString(doc.doctype) : "";
  return doctype + doc.documentElement.outerHTML;
}

function inertDocument(html: string, depth: number): string {
  let text = html;
  for (let pass = 0; pass < MAX_PASSES; pass += 1) {
    const doc = new DOMParser().parseFromString(text, "text/html");
    if (!neutralise(doc, depth)) return text;
    text = serialise(doc);
  }
  return `<meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">`;
}

/**
 * The HTML file's text as the frame shows it: nothing in it may reach a server or a local port.
 * The frame already runs no scripts and may not navigate; what it would still fetch or connect to
 * by itself (link hints, a timed refresh, pings, links, nested frames) is taken out, and its own
 * policy forbids every other fetch.
 */
export function inertHtml(html: string): string {
  return inertDocument(html, 0);
}
