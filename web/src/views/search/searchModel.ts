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

/**
 * The indexed items whose name holds the trimmed query, case ignored, in stash order. A blank
 * query gives the index's own list, so an unchanged list keeps its identity.
 */
export function matchItems(index: SearchIndex, query: string): readonly StashItem[] {
  const q = query.trim().toLowerCase();
  if (q === "") return index.items;
  const matches: StashItem[] = [];
  index.names.forEach((name, i) => {
    if (name.includes(q)) matches.push(index.items[i]);
  });
  return matches;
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
