// What the search palette derives from the stash: the matches, the size line and the path a
// row opens or drags.
import type { StashItem } from "../../bridge/records";

/** The items a search can find (none that are missing), with their names lower-cased once. */
export interface SearchIndex {
  readonly items: readonly StashItem[];
  readonly names: readonly string[];
}

export function searchIndex(items: readonly StashItem[]): SearchIndex {
  const present = items.filter((item) => !item.missing);
  return { items: present, names: present.map((item) => item.name.toLowerCase()) };
}

/** The matches of one query: the items found and their lower-cased names, in stash order. */
export interface MatchList extends SearchIndex {
  /** The index searched. */
  readonly index: SearchIndex;
  /** The trimmed, lower-cased query. */
  readonly query: string;
}

/**
 * The indexed items whose name holds the trimmed query, case ignored, in stash order. A blank
 * query gives the index's own lists, so an unchanged list keeps its identity. `last`, the
 * matches of an earlier query over the same index, only saves work: a name holding the new
 * query holds every part of it, so a query that contains the last one looks among its matches.
 */
export function matchItems(index: SearchIndex, query: string, last?: MatchList): MatchList {
  const q = query.trim().toLowerCase();
  if (q === "") return { index, query: q, items: index.items, names: index.names };
  if (last?.index === index && last.query === q) return last;
  const pool = last?.index === index && q.includes(last.query) ? last : index;
  const items: StashItem[] = [];
  const names: string[] = [];
  for (let i = 0; i < pool.names.length; i += 1) {
    if (pool.names[i].includes(q)) {
      items.push(pool.items[i]);
      names.push(pool.names[i]);
    }
  }
  return { index, query: q, items, names };
}

/** The size line of a row; empty for 0, never above MB. */
export function formatSearchSize(bytes: number): string {
  if (bytes === 0) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** The staged copy, else where the item came from; nothing when it has neither. */
export function itemFilePath(item: StashItem): string | null {
  return item.stagedPath || item.path || null;
}

// The page cannot ask the desktop for its drag threshold; this is the common default.
export const DRAG_THRESHOLD_PX = 4;

/** Whether a pointer that went down at (x0, y0) and is now at (x, y) has left the threshold box. */
export function pastDragThreshold(x0: number, y0: number, x: number, y: number, threshold = DRAG_THRESHOLD_PX): boolean {
  return Math.abs(x - x0) > threshold || Math.abs(y - y0) > threshold;
}
