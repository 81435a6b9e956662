// The toast overlay. A transparent window above everything must let clicks through while it
// shows no toast, or it would take every click in its corner of the screen.
import { type ComponentType, useEffect, useState } from "react";
import { currentWindow } from "../../bridge/bridge";
import { useEvent } from "../../bridge/hooks";
import { useViewAppearance } from "../shared/useViewAppearance";
import { showNotification, showProgress, useToastStore } from "./ToastStore";

// The stack animates with the animation library, which this window needs only once a toast
// comes: it loads after the empty first frame rather than before it. Toasts that come sooner
// wait in the store and show as it arrives.
function useToastStack(): ComponentType | null {
  const [stack, setStack] = useState<ComponentType | null>(null);
  useEffect(() => {
    let live = true;
    // The stack and the library it animates with, fetched side by side rather than one after
    // the other.
    Promise.all([import("./ToastStack"), import("../../ui/motionParts")])
      .then(([m]) => {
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
  // Set on the first draw and again on every change of the count.
  useEffect(() => {
    // A failed window operation leaves the window as it was; nothing to tell the user.
    currentWindow()
      .setIgnoreCursorEvents(count === 0)
      .catch((error) => console.error("click-through failed:", error));
  }, [count]);
  return (
    <div data-view="notifications" className="h-full">
      {ToastStack ? <ToastStack /> : null}
    </div>
  );
}
