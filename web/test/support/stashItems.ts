import type { StashItem } from "../../src/bridge/records";

/** A staged file item named `name`, with whatever `over` changes. */
export function stashItem(name: string, over: Partial<StashItem> = {}): StashItem {
  return {
    id: name,
    kind: "file",
    name,
    sizeBytes: 0,
    path: null,
    stagedPath: `/stage/${name}`,
    preview: null,
    mimeType: null,
    selected: false,
    stagedAt: 0,
    missing: false,
    ...over,
  };
}
