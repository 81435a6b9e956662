// What the search palette derives from the stash: the matches, the size line and the path a
// row opens or drags.
import type { StashItem } from "../../bridge/records";

/** Items that are not missing whose name holds the trimmed query, case ignored, in stash order. */
export function matchItems(items: readonly StashItem[], query: string): StashItem[] {
  const q = query.trim().toLowerCase();
  const present = items.filter((item) => !item.missing);
  return q === "" ? present : present.filter((item) => item.name.toLowerCase().includes(q));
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
