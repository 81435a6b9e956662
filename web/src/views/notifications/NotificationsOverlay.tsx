// The toast overlay. A transparent window above everything must let clicks through while it
// shows no toast, or it would take every click in its corner of the screen.
import { useEffect } from "react";
import { currentWindow } from "../../bridge/bridge";
import { useViewAppearance } from "../shared/useViewAppearance";

export function NotificationsOverlay() {
  useViewAppearance();
  useEffect(() => {
    // A failed window operation leaves the window as it was; nothing to tell the user.
    currentWindow()
      .setIgnoreCursorEvents(true)
      .catch((error) => console.error("click-through failed:", error));
  }, []);
  return <div data-view="notifications" className="h-full" />;
}
