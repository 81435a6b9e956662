import { emit } from "./bridge";
import type { DockNotification, ToastKind } from "./records";

/** Shows a toast in the notifications window; it is not added to the notification history. */
export function emitToast(kind: ToastKind, title: string, message?: string): Promise<void> {
  const payload: DockNotification = message === undefined ? { kind, title } : { kind, title, message };
  return emit("dock-notify", payload);
}
