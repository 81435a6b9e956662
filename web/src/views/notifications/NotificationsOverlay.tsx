// The toast overlay. A transparent window above everything must let clicks through while it
// shows no toast, or it would take every click in its corner of the screen.
import { useEffect } from "react";
import { currentWindow } from "../../bridge/bridge";
import { useEvent } from "../../bridge/hooks";
import { useViewAppearance } from "../shared/useViewAppearance";
import { ToastStack } from "./ToastStack";
import { showNotification, showProgress, useToastStore } from "./ToastStore";

export function NotificationsOverlay() {
  useViewAppearance();
  useEvent("dock-notify", showNotification);
  useEvent("conversion-progress", showProgress);
  const count = useToastStore((s) => s.toasts.length);
  // Set on the first draw and again on every change of the count.
  useEffect(() => {
    // A failed window operation leaves the window as it was; nothing to tell the user.
    currentWindow()
      .setIgnoreCursorEvents(count === 0)
      .catch((error) => console.error("click-through failed:", error));
  }, [count]);
  return (
    <div data-view="notifications" className="h-full">
      <ToastStack />
    </div>
  );
}
