import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { useReducedMotion } from "../appearance/hooks";
import { Icon } from "./Icon";
import { type MotionLibrary, useMotionLibrary } from "./motionLibrary";
import { TopLevel } from "./portal";
import { useRowLabelId } from "./rowLabel";

export interface DropdownOption<V extends string = string> {
  value: V;
  label: string;
}

export interface DropdownProps<V extends string = string> {
  value: V;
  options: readonly DropdownOption<V>[];
  onChange: (value: V) => void;
  ariaLabel?: string;
}

interface Placement {
  up: boolean;
  top?: number;
  bottom?: number;
  right: number;
  minWidth: number;
}

const ROOM_BELOW = 200;
const GAP = 6;

export function placeList(control: DOMRect, viewWidth: number, viewHeight: number): Placement {
  const up = viewHeight - control.bottom < ROOM_BELOW;
  return {
    up,
    ...(up ? { bottom: viewHeight - control.top + GAP } : { top: control.bottom + GAP }),
    right: viewWidth - control.right,
    minWidth: Math.max(control.width, 140),
  };
}

export function Dropdown<V extends string = string>({ value, options, onChange, ariaLabel }: DropdownProps<V>) {
  const rowLabel = useRowLabelId();
  const reduced = useReducedMotion();
  const listId = useId();
  const control = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const live = useMotionLibrary();
  // Taken as the list opens: a list drawn still is not drawn anew when the library comes.
  const [lib, setLib] = useState<MotionLibrary | null>(null);
  const open = placement !== null;
  const chosen = options.findIndex((o) => o.value === value);
  const shown = chosen >= 0 ? options[chosen].label : value;

  const close = (refocus: boolean) => {
    setPlacement(null);
    if (refocus) control.current?.focus();
  };

  const openList = () => {
    const el = control.current;
    if (!el) return;
    setLib(live);
    setPlacement(placeList(el.getBoundingClientRect(), window.innerWidth, window.innerHeight));
  };

  // The chosen option (or the first) takes the focus when the list opens, not on later renders.
  useLayoutEffect(() => {
    if (!open) return;
    const items = optionElements(list.current);
    (items[Math.max(0, chosen)] ?? list.current)?.focus();
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onPointer = (e: PointerEvent | MouseEvent) => {
      const t = e.target as Node;
      if (control.current?.contains(t) || list.current?.contains(t)) return;
      close(false);
    };
    document.addEventListener("mousedown", onPointer);
    return () => document.removeEventListener("mousedown", onPointer);
  }, [open]);

  const choose = (v: V) => {
    onChange(v);
    close(true);
  };

  const onListKey = (e: KeyboardEvent) => {
    const items = optionElements(list.current);
    const at = items.indexOf(document.activeElement as HTMLElement);
    const focus = (i: number) => items[Math.min(items.length - 1, Math.max(0, i))]?.focus();
    switch (e.key) {
      case "ArrowDown":
        focus(at < 0 ? 0 : at + 1);
        break;
      case "ArrowUp":
        focus(at < 0 ? items.length - 1 : at - 1);
        break;
      case "Home":
        focus(0);
        break;
      case "End":
        focus(items.length - 1);
        break;
      case "Enter":
        if (at >= 0) choose(options[at].value);
        break;
      case " ":
        // Chosen on release: the focus goes back to the control, which a released Space would press.
        break;
      case "Escape":
        close(true);
        break;
      case "Tab":
        // Leave the list for the control, from where the browser moves on.
        close(true);
        return;
      default:
        return;
    }
    e.preventDefault();
    e.stopPropagation();
  };

  const onListKeyUp = (e: KeyboardEvent) => {
    if (e.key !== " ") return;
    e.preventDefault();
    const at = optionElements(list.current).indexOf(document.activeElement as HTMLElement);
    if (at >= 0) choose(options[at].value);
  };

  const onControlKey = (e: KeyboardEvent) => {
    if (!open && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
      e.preventDefault();
      openList();
    }
  };

  const offset = placement?.up ? 4 : -4;
  const listProps = (at: Placement) => ({
    ref: list,
    id: listId,
    role: "listbox",
    "aria-label": ariaLabel,
    "aria-labelledby": ariaLabel ? undefined : rowLabel,
    tabIndex: -1,
    onKeyDown: onListKey,
    onKeyUp: onListKeyUp,
    className: "material-popover fixed z-[9999] rounded-xl p-1 outline-none",
    style: {
      top: at.top,
      bottom: at.bottom,
      right: at.right,
      minWidth: at.minWidth,
      transformOrigin: at.up ? "bottom right" : "top right",
    },
  });
  const items = placement && options.map((o) => {
    const selected = o.value === value;
    return (
      <div
        key={o.value}
        role="option"
        aria-selected={selected}
        tabIndex={-1}
        onClick={() => choose(o.value)}
        className={`flex cursor-pointer items-center justify-between gap-3 rounded-lg px-2.5 py-1.5 text-xs ${
          selected ? "bg-accent/10 text-accent" : "text-text hover:bg-surface-2 focus:bg-surface-2"
        }`}
      >
        <span>{o.label}</span>
        {selected && <Icon name="check" size={12} />}
      </div>
    );
  });
  return (
    <>
      <button
        ref={control}
        type="button"
        // A combobox, not a plain popup button: WebKitGTK then gives it the shown value as its
        // text, which a screen reader reads after the name; a button's own text is not read.
        role="combobox"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-label={ariaLabel}
        aria-labelledby={ariaLabel ? undefined : rowLabel}
        onClick={() => (open ? close(false) : openList())}
        onKeyDown={onControlKey}
        className="inline-flex min-w-[120px] cursor-pointer items-center justify-between gap-2 rounded-[10px] border border-border bg-surface px-2.5 py-1.5 text-xs font-medium text-text"
      >
        <span className="truncate">{shown}</span>
        <Icon
          name="chevron"
          size={12}
          className="shrink-0 transition-transform duration-150"
          style={{ transform: open ? "rotate(180deg)" : undefined }}
        />
      </button>
      <TopLevel>
        {lib ? (
          <lib.AnimatePresence>
            {placement && (
              <lib.motion.div
                {...listProps(placement)}
                initial={{ opacity: 0, scale: 0.96, y: offset }}
                animate={{ opacity: 1, scale: 1, y: 0 }}
                exit={{ opacity: 0, scale: 0.96 }}
                transition={reduced ? { duration: 0 } : { duration: 0.12, ease: [0.2, 0.8, 0.2, 1] }}
              >
                {items}
              </lib.motion.div>
            )}
          </lib.AnimatePresence>
        ) : (
          placement && <div {...listProps(placement)}>{items}</div>
        )}
      </TopLevel>
    </>
  );
}

function optionElements(list: HTMLElement | null): HTMLElement[] {
  return list ? Array.from(list.querySelectorAll<HTMLElement>('[role="option"]')) : [];
}
