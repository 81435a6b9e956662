import { useEffect } from "react";
import { currentWindow } from "../../bridge/bridge";
import type { ShellWindow } from "../../shell";
import { whenFirstPainted } from "../../ui/firstPaint";

/** After this long without two frames the window is shown anyway: a never-mapped window may run none. */
export const SHOW_FALLBACK_MS = 200;

/** Shows the current window, then gives it the focus once it is shown. */
export function showAndFocus(win: ShellWindow = currentWindow()): void {
  win
    .show()
    .then(() => win.setFocus())
    .catch((error) => console.error("showing the settings window failed:", error));
}

/**
 * Shows and then focuses the settings window once its first frame is painted (two animation
 * frames, or the fallback time, whichever comes first); only in `main`, and not when the view
 * is gone before that.
 */
export function useShowOnFirstPaint(): void {
  useEffect(() => {
    const win = currentWindow();
    if (win.label !== "main") return;
    return whenFirstPainted(() => showAndFocus(win), SHOW_FALLBACK_MS);
  }, []);
}
