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
  /** The matches of the query this one was narrowed from; none for the blank query. */
  readonly from?: MatchList;
}

/**
 * The indexed items whose name holds the trimmed query, case ignored, in stash order. `last`,
 * the matches of an earlier query over the same index, only saves work: a name holding the
 * query holds every part of it, so the search starts from the nearest earlier query along
 * `from` that this one contains, and a query met there again gets those very matches (so
 * going back by a character keeps the list's identity, and with it the drawn rows).
 */
export function matchItems(index: SearchIndex, query: string, last?: MatchList): MatchList {
  const q = query.trim().toLowerCase();
  let pool = last?.index === index ? last : undefined;
  while (pool && !q.includes(pool.query)) pool = pool.from;
  if (pool?.query === q) return pool;
  const base: MatchList = pool ?? { index, query: "", items: index.items, names: index.names };
  if (q === "") return base;
  const items: StashItem[] = [];
  const names: string[] = [];
  for (let i = 0; i < base.names.length; i += 1) {
    if (base.names[i].includes(q)) {
      items.push(base.items[i]);
      names.push(base.names[i]);
    }
  }
  // Every one matched: the same lists, so nothing drawn changes.
  if (items.length === base.items.length) return { index, query: q, items: base.items, names: base.names, from: base };
  return { index, query: q, items, names, from: base };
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

/** Whether a pointer that went down at (x0, y0) and is now at (x, y) has left the threshold box
 * (`threshold`: across, down). */
export function pastDragThreshold(x0: number, y0: number, x: number, y: number, threshold: readonly [number, number]): boolean {
  return Math.abs(x - x0) > threshold[0] || Math.abs(y - y0) > threshold[1];
}
