import type { Preferences } from "../../src/bridge/records";

/** A whole record as the core answers it, with one value to tell records apart. */
export function prefsWith(opacity: number): Preferences {
  return {
    activation: {
      enabledTriggers: ["clutchKey"],
      clutchKey: "ShiftLeft",
      dwellEdge: "bottom",
      dwellThresholdMs: 400,
      dragDistanceThreshold: 5,
      edgeMarginPx: 120,
      suppressInFullscreen: true,
    },
    compression: { quality: 80, maxDimension: 1920 },
    conversion: {
      defaultImage: { type: "image", format: "webp", quality: 85, maxDimension: null },
      defaultDocument: { type: "document", format: "markdown" },
      quickPresets: [],
    },
    dropZone: { positionMode: "edge", edgeSide: "bottom", hideBehavior: "autoHide", toggleHotkey: "ControlLeft+ShiftLeft+KeyS" },
    general: { theme: "system", launchOnStartup: false, stashSlotLimit: 20, backgroundOpacity: opacity },
    updates: { enabled: true, channel: "stable", skippedVersions: [] },
    contextMenu: { actions: ["open", "convert"], showMore: true },
  };
}
