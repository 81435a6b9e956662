// The quick preview of one stash item. Item contents are untrusted: text is always a text
// node, and HTML goes into a frame that is granted nothing.
import { type ReactNode, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { currentWindow, invoke } from "../../bridge/bridge";
import { messageOf, useEvent } from "../../bridge/hooks";
import type { StashItem } from "../../bridge/records";
import { Icon } from "../../ui/Icon";
import { useViewAppearance } from "../shared/useViewAppearance";
import {
  estimatedRows,
  FIRST_BLOCK_CHARS,
  firstFrameBlocks,
  formatPreviewSize,
  inertHtml,
  isAppBundle,
  itemIdFromHash,
  NATIVE_PREVIEW_PX,
  NOT_IN_STASH,
  previewMeta,
  rendererFor,
  SEPARATOR,
  TEXT_BLOCK_CHARS,
  TEXT_LIMIT_BYTES,
  textBlocks,
} from "./previewModel";

function hideWindow() {
  currentWindow()
    .hide()
    .catch((error) => console.error("preview hide failed:", error));
}

interface Loaded {
  content: string | null;
  failed: boolean;
}

// One load per mount (the renderer is keyed by the item's id and staged path); a reply that
// comes after the renderer went is dropped.
function useLoad(load: () => Promise<string>, again: unknown = null): Loaded {
  const [state, setState] = useState<Loaded>({ content: null, failed: false });
  const latest = useRef(load);
  latest.current = load;
  useEffect(() => {
    let cancelled = false;
    setState({ content: null, failed: false });
    latest.current().then(
      (content) => {
        if (!cancelled) setState({ content, failed: false });
      },
      (failure) => {
        console.error("preview load failed:", failure);
        if (!cancelled) setState({ content: null, failed: true });
      },
    );
    return () => {
      cancelled = true;
    };
  }, [again]);
  return state;
}

const readText = (path: string) => () => invoke("read_stash_text", { path, maxBytes: TEXT_LIMIT_BYTES });

function Centered({ children, gap = 12, loading = false }: { children: ReactNode; gap?: number; loading?: boolean }) {
  return (
    <div data-loading={loading ? "" : undefined} className="flex h-full flex-col items-center justify-center text-center" style={{ gap }}>
      {children}
    </div>
  );
}

// Marked so the shell, showing the window, waits a few frames for what comes instead.
function LoadingView() {
  return (
    <Centered loading>
      <span className="text-[12px]" style={{ color: "var(--color-text-tertiary)" }}>
        Loading…
      </span>
    </Centered>
  );
}

function MessageView({ message }: { message: string }) {
  return (
    <Centered gap={8}>
      <span className="text-[12px]" style={{ color: "var(--color-text-secondary)" }}>
        <Icon name="bolt" size={20} />
      </span>
      <span className="text-[12px]" style={{ color: "var(--color-text-secondary)" }}>
        {message}
      </span>
    </Centered>
  );
}

function ImageView({ src, name }: { src: string; name: string }) {
  return (
    <div className="flex h-full items-center justify-center">
      <img
        src={src}
        alt={name}
        draggable={false}
        className="max-h-full max-w-full rounded-[10px] object-contain select-none"
        style={{ boxShadow: "0 6px 24px rgba(0,0,0,0.18)" }}
      />
    </div>
  );
}

// Columns of the window at its usual size: only a guess at how long lines wrap.
const GUESSED_COLUMNS = 88;
const LINE_HEIGHT = 1.55;

// Pieces in the first frame: the short first one, and the next for a window taller than usual.
// Putting text into the page costs time in proportion to its length, laid out or not, so the rest
// follows in a task after that frame is out (a page that is not shown draws no frame and waits
// until it is). A line far longer than a piece shows only its start in that frame.
const FIRST_PIECES = 2;

// A long text is laid out piece by piece: a piece off screen takes the space it is guessed to need
// and is laid out only when it comes near the view (or is found or selected). Pieces end at line
// ends, which end a paragraph too, so no line is laid out differently for the cut; and the last
// line end of a piece adds no line of its own.
function TextBlock({ text }: { text: string }) {
  const blocks = useMemo(() => textBlocks(text, TEXT_BLOCK_CHARS, FIRST_BLOCK_CHARS), [text]);
  const firstBlocks = useMemo(() => firstFrameBlocks(blocks, FIRST_PIECES, TEXT_BLOCK_CHARS, FIRST_BLOCK_CHARS), [blocks]);
  // The text whose every piece is in the page.
  const [whole, setWhole] = useState<string | null>(null);
  const complete = whole === text || (firstBlocks.length === blocks.length && firstBlocks[firstBlocks.length - 1] === blocks[blocks.length - 1]);
  useEffect(() => {
    if (complete) return;
    let task: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      task = setTimeout(() => setWhole(text), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(task);
    };
  }, [text, complete]);
  const shown = complete ? blocks : firstBlocks;
  const pieces = useMemo(() => shown.map((block) => ({ block, rows: estimatedRows(block, GUESSED_COLUMNS) })), [shown]);
  return (
    <pre
      data-text=""
      aria-busy={complete ? undefined : true}
      className="h-full overflow-auto rounded-[10px] p-[16px] text-[12px]"
      style={{
        lineHeight: LINE_HEIGHT,
        background: "var(--color-surface)",
        color: "var(--color-text)",
        fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, 'Liberation Mono', monospace",
        whiteSpace: "pre-wrap",
        overflowWrap: "anywhere",
        wordBreak: "break-word",
      }}
    >
      {shown.length === 1
        ? shown[0]
        : pieces.map(({ block, rows }, i) => (
            <span key={i} className="block" style={{ contentVisibility: "auto", containIntrinsicHeight: `auto ${rows * LINE_HEIGHT}em` }}>
              {block}
            </span>
          ))}
    </pre>
  );
}

// The item's own excerpt, marked as continuing unless it is empty.
const withMark = (preview: string) => (preview === "" ? "" : `${preview}\n\n…`);

function Card({ item, folder }: { item: StashItem; folder: boolean }) {
  const bundle = folder && isAppBundle(item.name);
  const type = folder ? (bundle ? "Application bundle" : "Folder") : item.mimeType ?? "Unknown type";
  return (
    <Centered>
      <span
        data-card={folder ? "folder" : "info"}
        className="flex h-[64px] w-[64px] items-center justify-center rounded-[14px]"
        style={
          folder
            ? { backgroundColor: "rgb(var(--accent-rgb) / 0.14)", color: "var(--color-accent)" }
            : { backgroundColor: "var(--color-surface-2)", color: "var(--color-text-secondary)" }
        }
      >
        <Icon name="image" size={28} strokeWidth={1.4} />
      </span>
      <span className="text-[14px] font-semibold" style={{ color: "var(--color-text)" }}>
        {item.name}
      </span>
      <span className="text-[12px]" style={{ color: "var(--color-text-secondary)" }}>
        {type}
        {SEPARATOR}
        {formatPreviewSize(item.sizeBytes)}
      </span>
      {folder && (
        <span className="max-w-[320px] text-[11px]" style={{ color: "var(--color-text-tertiary)" }}>
          {`Drag this tile back out of the dock to drop the${bundle ? " application " : " folder "}elsewhere.`}
        </span>
      )}
    </Centered>
  );
}

function HtmlView({ item, path }: { item: StashItem; path: string }) {
  const { content, failed } = useLoad(() => readText(path)().then(inertHtml));
  if (failed) return item.preview ? <TextBlock text={item.preview} /> : <Card item={item} folder={false} />;
  if (content === null) return <LoadingView />;
  // sandbox="" grants nothing: no scripts, forms, pop-ups, navigation of the page or same origin.
  return (
    <iframe
      sandbox=""
      srcDoc={content}
      title={item.name}
      className="h-full w-full rounded-[10px] border-0"
      style={{ background: "#fff" }}
    />
  );
}

function NativeView({ item, path }: { item: StashItem; path: string }) {
  const { content, failed } = useLoad(() => invoke("get_native_preview_data_uri", { path, targetPx: NATIVE_PREVIEW_PX }));
  if (failed) return <Card item={item} folder={false} />;
  if (content === null) return <LoadingView />;
  return <ImageView src={content} name={item.name} />;
}

function FileTextView({ item, path }: { item: StashItem; path: string }) {
  const { content, failed } = useLoad(readText(path), item.preview);
  if (failed) return <TextBlock text={withMark(item.preview ?? "")} />;
  if (content === null) return <LoadingView />;
  return <TextBlock text={content} />;
}

function ItemBody({ item }: { item: StashItem }) {
  const path = item.stagedPath;
  switch (rendererFor(item)) {
    case "image":
      return <ImageView src={item.preview ?? ""} name={item.name} />;
    case "html":
      return <HtmlView item={item} path={path ?? ""} />;
    case "folder":
      return <Card item={item} folder />;
    case "native":
      return <NativeView item={item} path={path ?? ""} />;
    case "text":
      return path ? <FileTextView item={item} path={path} /> : <TextBlock text={withMark(item.preview ?? "")} />;
    default:
      return <Card item={item} folder={false} />;
  }
}

export function QuickPreviewView() {
  useViewAppearance();
  const [itemId, setItemId] = useState<string | null>(() => itemIdFromHash(window.location.hash));
  const [item, setItem] = useState<StashItem | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  // The id the last lookup answered for: until it is the asked one, the view still shows the
  // previous item (or nothing).
  const [answered, setAnswered] = useState<string | null>(null);
  const idRef = useRef(itemId);
  idRef.current = itemId;
  const card = useRef<HTMLDivElement>(null);

  useEffect(() => {
    card.current?.focus();
    const onHash = () => setItemId(itemIdFromHash(window.location.hash));
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" || e.key === " ") {
        e.preventDefault();
        hideWindow();
      }
    };
    window.addEventListener("hashchange", onHash);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("hashchange", onHash);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  // Drawn at once: the window is shown right after this, and must not be shown as it was.
  useEvent("quick-preview-show", (payload) => {
    if (typeof payload === "string" && payload !== "") flushSync(() => setItemId(payload));
  });

  useEvent("stash-changed", (payload) => {
    const id = idRef.current;
    if (!id || !Array.isArray(payload)) return;
    const found = payload.find((entry) => entry.id === id) ?? null;
    setItem(found);
    setMessage(found ? null : NOT_IN_STASH);
  });

  // The previous item stays on screen until the lookup for the new id answers.
  useEffect(() => {
    if (!itemId) return;
    let cancelled = false;
    invoke("get_stash_items").then(
      (items) => {
        if (cancelled) return;
        const found = items.find((entry) => entry.id === itemId) ?? null;
        setItem(found);
        setMessage(found ? null : NOT_IN_STASH);
        setAnswered(itemId);
      },
      (failure) => {
        if (cancelled) return;
        setMessage(messageOf(failure));
        setAnswered(itemId);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [itemId]);

  const title = item ? item.name : message !== null ? "Preview unavailable" : "Loading…";
  let body: ReactNode;
  if (message !== null) body = <MessageView message={message} />;
  else if (item) body = <ItemBody key={`${item.id}\u0000${item.stagedPath ?? ""}`} item={item} />;
  else body = <LoadingView />;

  return (
    <div data-view="preview" data-loading={itemId !== null && answered !== itemId ? "" : undefined} className="h-full">
      <div
        ref={card}
        tabIndex={-1}
        data-drag-region=""
        className="material-card fixed inset-0 flex flex-col overflow-hidden rounded-[16px] outline-none"
      >
        <header
          data-drag-region=""
          className="flex items-center gap-[12px] border-b px-[16px] py-[12px]"
          style={{ borderColor: "var(--color-border)" }}
        >
          <span style={{ color: "var(--color-text)" }}>
            <Icon name="image" size={14} strokeWidth={1.6} />
          </span>
          <span data-title="" className="min-w-0 flex-1 truncate text-[13px] font-semibold" style={{ color: "var(--color-text)" }}>
            {title}
          </span>
          <button
            type="button"
            aria-label="Close preview"
            data-drag-region="false"
            onClick={hideWindow}
            className="flex h-[24px] w-[24px] cursor-pointer items-center justify-center rounded-full text-text-secondary hover:bg-surface-2 hover:text-text"
          >
            <Icon name="close" size={14} />
          </button>
        </header>
        <main data-drag-region="false" className="min-h-0 flex-1 overflow-hidden p-[16px]">
          {body}
        </main>
        <footer
          className="flex items-center justify-between border-t px-[16px] py-[10px] text-[11px]"
          style={{ borderColor: "var(--color-border)", color: "var(--color-text-tertiary)" }}
        >
          <span data-meta="">{previewMeta(item)}</span>
          <span>Press Esc or Space to close</span>
        </footer>
      </div>
    </div>
  );
}
