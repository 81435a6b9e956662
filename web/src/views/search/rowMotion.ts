// Row motion of the search list without a motion component per row. When only a few rows
// come or go, a new row fades in from just below its place, a row that stays slides from its
// old place to its new one, and a row that left fades out on a copy laid over the list (the
// list itself takes its new shape at once). A bigger change, such as most typed characters,
// is a new list and is drawn at once, without reading a single row's place.
import { Component, type ReactNode, type RefObject } from "react";
import type { StashItem } from "../../bridge/records";

export const ROW_MOTION_MS = 120;
// More rows coming or going than this is a new list, not a few rows put back or added.
export const MAX_ANIMATED_CHANGES = 6;

/**
 * The ids of `before` that `after` lacks; nothing when the rows are the same ones in the same
 * order (nothing moves) or when too many came or went to animate.
 */
export function goneRows(before: readonly StashItem[], after: readonly StashItem[]): string[] | null {
  if (before.length === after.length && before.every((item, i) => item.id === after[i].id)) return null;
  const was = new Set(before.map((item) => item.id));
  const is = new Set(after.map((item) => item.id));
  const gone = before.filter((item) => !is.has(item.id)).map((item) => item.id);
  const came = after.filter((item) => !was.has(item.id)).length;
  return gone.length + came > MAX_ANIMATED_CHANGES ? null : gone;
}

interface Place {
  top: number;
  left: number;
  width: number;
}

interface Snapshot {
  places: Map<string, Place>;
  copies: { copy: HTMLElement; place: Place }[];
}

interface Props {
  /** The drawn items, one element of `list` each and in the same order. */
  items: readonly StashItem[];
  list: RefObject<HTMLElement | null>;
  /** The positioned (scrolling) element that holds the list and the fading copies. */
  layer: RefObject<HTMLElement | null>;
  reduced: boolean;
  children: ReactNode;
}

const timing = { duration: ROW_MOTION_MS, easing: "ease-out" } as const;

// A class for getSnapshotBeforeUpdate: the old places are read before the rows change, and
// only for an update that will animate (reading them lays the page out).
export class RowMotion extends Component<Props> {
  getSnapshotBeforeUpdate(prev: Props): Snapshot | null {
    const { items, list, layer, reduced } = this.props;
    if (prev.items === items || reduced || prev.items.length === 0) return null;
    const rows = list.current?.children;
    if (!rows || typeof layer.current?.animate !== "function") return null;
    const gone = goneRows(prev.items, items);
    if (!gone) return null;
    const places = new Map<string, Place>();
    const copies: Snapshot["copies"] = [];
    prev.items.forEach((item, i) => {
      const row = rows[i] as HTMLElement | undefined;
      if (!row) return;
      const place = { top: row.offsetTop, left: row.offsetLeft, width: row.offsetWidth };
      places.set(item.id, place);
      if (gone.includes(item.id)) copies.push({ copy: row.cloneNode(true) as HTMLElement, place });
    });
    return { places, copies };
  }

  componentDidUpdate(_prev: Props, _state: unknown, snapshot: Snapshot | null): void {
    if (!snapshot) return;
    const rows = this.props.list.current?.children;
    this.props.items.forEach((item, i) => {
      const row = rows?.[i] as HTMLElement | undefined;
      if (!row) return;
      const then = snapshot.places.get(item.id);
      if (!then) row.animate([{ opacity: 0, transform: "translateY(2px)" }, { opacity: 1, transform: "none" }], timing);
      else if (then.top !== row.offsetTop) row.animate([{ transform: `translateY(${then.top - row.offsetTop}px)` }, { transform: "none" }], timing);
    });
    const host = this.props.layer.current;
    if (!host) return;
    for (const { copy, place } of snapshot.copies) {
      copy.removeAttribute("role");
      copy.removeAttribute("data-index");
      copy.setAttribute("aria-hidden", "true");
      Object.assign(copy.style, { position: "absolute", top: `${place.top}px`, left: `${place.left}px`, width: `${place.width}px`, pointerEvents: "none" });
      host.append(copy);
      const fade = copy.animate([{ opacity: 1, transform: "none" }, { opacity: 0, transform: "scale(0.98)" }], { ...timing, fill: "forwards" });
      fade.onfinish = fade.oncancel = () => copy.remove();
    }
  }

  render(): ReactNode {
    return this.props.children;
  }
}
