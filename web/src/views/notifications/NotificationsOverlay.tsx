// The toast overlay. A transparent window above everything must let clicks through while it
// shows no toast, or it would take every click in its corner of the screen.
import { type ComponentType, useCallback, useEffect, useState } from "react";
import { currentWindow } from "../../bridge/bridge";
import { useEvent } from "../../bridge/hooks";
import { useViewAppearance } from "../shared/useViewAppearance";
import { showNotification, showProgress, useToastStore } from "./ToastStore";

// The stack animates with the animation library, which this window needs only once a toast
// comes: it loads after the empty first frame rather than before it. Toasts that come sooner
// wait in the store and show as it arrives.
type Stack = ComponentType<{ onGone?: () => void }>;

const EXIT_AT_MOST_MS = 1000;

function useToastStack(): Stack | null {
  const [stack, setStack] = useState<Stack | null>(null);
  useEffect(() => {
    let live = true;
    import("./ToastStack")
      .then((m) => {
        if (live) setStack(() => m.ToastStack);
      })
      .catch((error) => console.error("toast stack failed to load:", error));
    return () => {
      live = false;
    };
  }, []);
  return stack;
}

export function NotificationsOverlay() {
  useViewAppearance();
  useEvent("dock-notify", showNotification);
  useEvent("conversion-progress", showProgress);
  const count = useToastStore((s) => s.toasts.length);
  const ToastStack = useToastStack();
  // Whether a toast is on screen: from its arrival until the last one has finished leaving. Cut
  // away at once, the window would stop painting before the exit was drawn, and without a
  // compositor the leaving toast would stay on screen.
  // Frames that never come (a page the engine stopped painting) must not leave the window taking
  // clicks: a second after the last toast left it lets them through, finished or not.
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    if (count > 0) {
      setDrawn(true);
      return;
    }
    if (!ToastStack) {
      setDrawn(false);
      return;
    }
    const late = setTimeout(() => setDrawn(false), EXIT_AT_MOST_MS);
    return () => clearTimeout(late);
  }, [count, ToastStack]);
  const gone = useCallback(() => {
    if (useToastStore.getState().toasts.length === 0) setDrawn(false);
  }, []);
  // Set on the first draw and again on every change.
  useEffect(() => {
    // A failed window operation leaves the window as it was; nothing to tell the user.
    currentWindow()
      .setIgnoreCursorEvents(!drawn)
      .catch((error) => console.error("click-through failed:", error));
  }, [drawn]);
  return (
    <div data-view="notifications" className="h-full">
      {ToastStack ? <ToastStack onGone={gone} /> : null}
    </div>
  );
}
