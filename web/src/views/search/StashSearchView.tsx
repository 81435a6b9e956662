// The stash search palette: filter by name, open, put back, or drag a staged file out.
import { type KeyboardEvent, memo, type MouseEvent as ReactMouseEvent, useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { useTranslation } from "../../i18n";
import { useReducedMotion } from "../../appearance/hooks";
import { currentWindow, dragThreshold, invoke, startDrag } from "../../bridge/bridge";
import { useEvent, useMounted } from "../../bridge/hooks";
import type { StashItem } from "../../bridge/records";
import { CardContainer } from "../../ui/CardContainer";
import { fileKindIcon } from "../../ui/fileKindIcon";
import { Icon } from "../../ui/Icon";
import { useViewAppearance } from "../shared/useViewAppearance";
import { WindowButtons } from "../shared/WindowButtons";
import { RowGlyph } from "./RowGlyph";
import { RowMotion } from "./rowMotion";
import { formatSearchSize, itemFilePath, type MatchList, matchItems, pastDragThreshold, searchIndex } from "./searchModel";

const BUSY_AFTER_DRAG_MS = 300;
// Rows drawn at first, and added each time the list is scrolled near its end: a typed
// character redraws every drawn row, so a page is about two of the window's list heights
// (some five rows show at once).
export const ROWS_PER_PAGE = 12;
const MORE_ROWS_WITHIN_PX = 300;

function hideWindow() {
  currentWindow()
    .hide()
    .catch((error) => console.error("search hide failed:", error));
}

function openItem(item: StashItem) {
  const path = itemFilePath(item);
  if (!path) return;
  // Not awaited: a refused path shows nothing here.
  invoke("open_file_path", { path }).catch((error) => console.error("open_file_path failed:", error));
}

// A primary press on a row that becomes a drag once the pointer leaves the threshold box.
interface Press {
  item: StashItem;
  x: number;
  y: number;
}

export function StashSearchView() {
  useViewAppearance();
  const { t } = useTranslation();
  const [items, setItems] = useState<StashItem[]>([]);
  // While the list is asked for, the shell, showing the window, waits a few frames for it.
  const [fetching, setFetching] = useState(true);
  const asked = useRef(0);
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const [limit, setLimit] = useState(ROWS_PER_PAGE);
  const [busyId, setBusyId] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const layer = useRef<HTMLDivElement>(null);
  const alive = useMounted();
  const press = useRef<Press | null>(null);
  const reduced = useReducedMotion();
  // Looked up once per language, not on every typed character.
  const texts = useMemo(
    () => ({ title: t("search.title"), placeholder: t("search.placeholder"), clear: t("search.clear"), items: t("search.items"), remove: t("search.remove") }),
    [t],
  );

  const found = useMemo(() => searchIndex(items), [items]);
  // The last matches let a longer query search only among them.
  const lastMatches = useRef<MatchList | undefined>(undefined);
  const matchList = useMemo(() => (lastMatches.current = matchItems(found, query, lastMatches.current)), [found, query]);
  const matches = matchList.items;
  const index = Math.min(selected, Math.max(0, matches.length - 1));
  // The selected row is always drawn, so the keys can walk past the drawn part.
  const drawnCount = Math.min(matches.length, Math.max(limit, index + 1));
  const drawn = useMemo(() => matches.slice(0, drawnCount), [matches, drawnCount]);

  // Asked for as the first render is committed rather than after its frame, and drawn at
  // once, so a quick reply shows in the window's first frame instead of an empty list.
  const refresh = useCallback(() => {
    const call = ++asked.current;
    setFetching(true);
    const answered = (list: StashItem[]) => {
      setItems(list);
      if (call === asked.current) setFetching(false);
    };
    invoke("get_stash_items").then(
      (list) => {
        if (alive.current) flushSync(() => answered(list));
      },
      (failure) => {
        console.error("get_stash_items failed:", failure);
        if (alive.current) answered([]);
      },
    );
  }, [alive]);
  useLayoutEffect(refresh, [refresh]);
  useEvent("stash-changed", refresh);

  useEffect(() => {
    // The field is always in sight; scrolling it into view would lay the page out here.
    field.current?.focus({ preventScroll: true });
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") hideWindow();
    };
    window.addEventListener("keydown", onKey);
    const focus = currentWindow().onFocusChanged((focused) => {
      if (!focused && alive.current) hideWindow();
    });
    focus.catch((error) => console.error("focus listener failed:", error));
    return () => {
      window.removeEventListener("keydown", onKey);
      focus.then(
        (stop) => stop(),
        () => {},
      );
    };
  }, []);

  // A shorter list pulls the selection back onto its last row.
  useEffect(() => {
    if (selected !== index) setSelected(index);
  }, [selected, index]);

  useLayoutEffect(() => {
    const row = list.current?.querySelector<HTMLElement>(`[data-index="${index}"]`);
    row?.scrollIntoView?.({ block: "nearest" });
  }, [index]);

  // The drag waits for movement past the threshold with the primary button held, so a
  // double click opens without dragging.
  useEffect(() => {
    const dragOut = (item: StashItem) => {
      const path = itemFilePath(item);
      if (!path) return;
      setBusyId(item.id);
      let drag: Promise<void>;
      try {
        drag = startDrag([path]);
      } catch (error) {
        drag = Promise.reject(error);
      }
      drag
        .catch((error) => console.error("drag-out failed:", error))
        .finally(() => {
          setTimeout(() => {
            if (alive.current) setBusyId(null);
          }, BUSY_AFTER_DRAG_MS);
        });
    };
    const threshold = dragThreshold();
    const onMove = (e: MouseEvent) => {
      const p = press.current;
      if (!p) return;
      if ((e.buttons & 1) === 0) {
        press.current = null;
        return;
      }
      if (!pastDragThreshold(p.x, p.y, e.clientX, e.clientY, threshold)) return;
      press.current = null;
      dragOut(p.item);
    };
    const onUp = (e: MouseEvent) => {
      if (e.button === 0) press.current = null;
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, []);

  // Stable, so a row redraws only when its own item, place or marks change.
  const release = useCallback((item: StashItem) => {
    setBusyId(item.id);
    invoke("release_stash_item", { id: item.id })
      .catch((error) => console.error("release_stash_item failed:", error))
      .finally(() => {
        if (alive.current) setBusyId(null);
      });
  }, []);

  const onRowDown = useCallback((e: ReactMouseEvent, item: StashItem) => {
    if (e.button !== 0) return;
    // Keeps the focus in the search field and stops a text selection starting.
    e.preventDefault();
    press.current = itemFilePath(item) ? { item, x: e.clientX, y: e.clientY } : null;
  }, []);

  function onFieldKey(e: KeyboardEvent<HTMLInputElement>) {
    if (matches.length === 0) return;
    const item = matches[index];
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setSelected(Math.min(index + 1, matches.length - 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setSelected(Math.max(index - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      openItem(item);
    } else if (e.key === "Backspace" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      release(item);
    }
  }

  const blank = query.trim() === "";
  return (
    <div data-view="search" data-loading={fetching ? "" : undefined} className="h-full">
      <CardContainer>
        <SearchHeader />
        <div className="px-[20px] pb-[12px]">
          {/* The ring follows the focus in the style sheet: the field takes the focus as the view
              mounts, and a state for it would draw the whole view a second time before its
              first frame. */}
          <div
            className="flex items-center gap-[10px] rounded-[12px] border px-[12px] py-[8px] focus-within:shadow-[0_0_0_2px_rgb(var(--accent-rgb)/0.4)]"
            style={{ backgroundColor: "var(--color-surface-2)", borderColor: "var(--color-border)" }}
          >
            <FieldGlyph />
            <input
              ref={field}
              type="text"
              // Part names of files, not words: no checking as they are typed.
              spellCheck={false}
              autoComplete="off"
              value={query}
              aria-label={texts.placeholder}
              placeholder={texts.placeholder}
              onChange={(e) => {
                setQuery(e.target.value);
                setSelected(0);
                setLimit(ROWS_PER_PAGE);
              }}
              onKeyDown={onFieldKey}
              className="min-w-0 flex-1 bg-transparent text-[13px] text-text placeholder:text-text-tertiary"
            />
            {query !== "" && (
              <button
                type="button"
                aria-label={texts.clear}
                onClick={() => {
                  setQuery("");
                  setSelected(0);
                  setLimit(ROWS_PER_PAGE);
                  field.current?.focus();
                }}
                className="flex h-[20px] w-[20px] cursor-pointer items-center justify-center rounded-full text-text-tertiary hover:bg-surface-3"
              >
                <Icon name="close" size={10} strokeWidth={2} />
              </button>
            )}
          </div>
          <div className="mt-[8px] flex items-center justify-between">
            <span className="text-label" data-count="">
              {matches.length} {texts.items}
            </span>
            <KeyHints />
          </div>
        </div>
        <div
          ref={layer}
          className="relative min-h-0 flex-1 overflow-y-auto px-[12px] pb-[12px]"
          onScroll={(e) => {
            const area = e.currentTarget;
            if (drawnCount < matches.length && area.scrollTop + area.clientHeight >= area.scrollHeight - MORE_ROWS_WITHIN_PX)
              setLimit(drawnCount + ROWS_PER_PAGE);
          }}
        >
          <RowMotion items={drawn} list={list} layer={layer} reduced={reduced}>
            {matches.length === 0 ? (
              <EmptyState blank={blank} />
            ) : (
              <ul ref={list} role="listbox" aria-label={texts.title} className="flex flex-col gap-[2px]">
                {drawn.map((item, i) => (
                  <SearchRow
                    // By place, not by item: a new query then fills the rows already drawn
                    // instead of building new ones.
                    key={i}
                    item={item}
                    index={i}
                    count={matches.length}
                    selected={i === index}
                    busy={busyId === item.id}
                    removeLabel={texts.remove}
                    onSelect={setSelected}
                    onPress={onRowDown}
                    onRelease={release}
                  />
                ))}
              </ul>
            )}
          </RowMotion>
        </div>
      </CardContainer>
    </div>
  );
}

// The parts that no typed character changes, kept out of the view's own redraw.
const SearchHeader = memo(function SearchHeader() {
  const { t } = useTranslation();
  return (
    <header data-drag-region="" className="flex items-center justify-between px-[20px] pt-[16px] pb-[12px]">
      <div data-drag-region="" className="flex items-center gap-[8px]" style={{ color: "var(--color-text)" }}>
        <Icon name="search" size={14} />
        <span data-drag-region="" className="text-[13px] font-semibold">
          {t("search.title")}
        </span>
      </div>
      <WindowButtons minimize={false} />
    </header>
  );
});

const FieldGlyph = memo(function FieldGlyph() {
  return (
    <span style={{ color: "var(--color-text-tertiary)" }}>
      <Icon name="search" size={14} />
    </span>
  );
});

const KeyHints = memo(function KeyHints() {
  const { t } = useTranslation();
  return (
    <span className="flex items-center gap-[10px] text-[10.5px]" style={{ color: "var(--color-text-tertiary)" }}>
      <span>
        <kbd>↵</kbd> {t("search.hintOpen")}
      </span>
      <span>
        <kbd>Esc</kbd> {t("search.hintClose")}
      </span>
    </span>
  );
});

const EmptyState = memo(function EmptyState({ blank }: { blank: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col items-center gap-[8px] py-[40px] text-center">
      <span
        className="flex h-[48px] w-[48px] items-center justify-center rounded-full"
        style={{ backgroundColor: "var(--color-surface-2)", color: "var(--color-text-tertiary)" }}
      >
        <Icon name={blank ? "dotsGrid" : "search"} size={22} />
      </span>
      <div className="text-body">{t(blank ? "search.emptyTitle" : "search.noResults")}</div>
      <div className="text-hint max-w-[240px]">{t(blank ? "search.emptyHint" : "search.noResultsHint")}</div>
    </div>
  );
});

interface RowProps {
  item: StashItem;
  index: number;
  count: number;
  selected: boolean;
  busy: boolean;
  removeLabel: string;
  onSelect: (index: number) => void;
  onPress: (e: ReactMouseEvent, item: StashItem) => void;
  onRelease: (item: StashItem) => void;
}

const SearchRow = memo(function SearchRow({ item, index, count, selected, busy, removeLabel, onSelect, onPress, onRelease }: RowProps) {
  const size = formatSearchSize(item.sizeBytes);
  const sizeId = useId();
  return (
    // Read out as the item's name, with its size as the description: the name from the row's
    // contents would run the size and the remove button's label into it.
    <li
      role="option"
      aria-label={item.name}
      aria-describedby={size !== "" ? sizeId : undefined}
      aria-selected={selected}
      aria-posinset={index + 1}
      aria-setsize={count}
      data-index={index}
      onMouseEnter={() => onSelect(index)}
      onMouseDown={(e) => onPress(e, item)}
      onDoubleClick={() => openItem(item)}
      className="group flex cursor-default items-center gap-[12px] rounded-[12px] px-[10px] py-[8px] select-none"
      style={{ backgroundColor: selected ? "var(--color-surface-2)" : "transparent" }}
    >
      <span
        className="flex h-[36px] w-[36px] shrink-0 items-center justify-center rounded-[10px]"
        style={
          selected
            ? { backgroundColor: "rgb(var(--accent-rgb) / 0.16)", color: "var(--color-accent)" }
            : { backgroundColor: "var(--color-surface-2)", color: "var(--color-text-secondary)" }
        }
      >
        <RowGlyph name={fileKindIcon(item.name)} size={18} />
      </span>
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-[13px]" style={{ color: "var(--color-text)" }}>
          {item.name}
        </span>
        {size !== "" && (
          <span id={sizeId} className="text-[11px]" style={{ color: "var(--color-text-secondary)" }}>
            {size}
          </span>
        )}
      </span>
      <button
        type="button"
        aria-label={removeLabel}
        disabled={busy}
        onMouseDown={(e) => e.stopPropagation()}
        onClick={() => onRelease(item)}
        className="flex h-[28px] w-[28px] shrink-0 cursor-pointer items-center justify-center rounded-full text-text-secondary opacity-0 group-hover:opacity-100 hover:bg-danger-bg hover:text-danger disabled:cursor-default group-hover:disabled:opacity-30"
      >
        <RowGlyph name="trash" size={14} />
      </button>
    </li>
  );
});
