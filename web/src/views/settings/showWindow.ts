import { useLayoutEffect } from "react";
import { currentWindow } from "../../bridge/bridge";
import type { ShellWindow } from "../../shell";

/** Shows the current window, then gives it the focus once it is shown. */
export function showAndFocus(win: ShellWindow = currentWindow()): void {
  win
    .show()
    .then(() => win.setFocus())
    .catch((error) => console.error("showing the settings window failed:", error));
}

/**
 * Shows and then focuses the settings window as soon as the view is mounted, only in `main`.
 * The shell keeps a window out of sight until its page has drawn a frame, so the page need not
 * wait for one. Asked in the commit, before the frame that draws the view: the shell hears the
 * request before the page's report of that frame, so a window drawing ahead out of sight stays
 * for it. From a microtask, so a view that is gone at once (the development double mount) never
 * asks.
 */
export function useShowWhenMounted(): void {
  useLayoutEffect(() => {
    const win = currentWindow();
    if (win.label !== "main") return;
    let live = true;
    queueMicrotask(() => {
      if (live) showAndFocus(win);
    });
    return () => {
      live = false;
    };
  }, []);
}
