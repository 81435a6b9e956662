// The column of toasts in the overlay's top-right corner, newest on top.
import { AnimatePresence, motion } from "../../ui/motionParts";
import type { ToastKind } from "../../bridge/records";
import { Icon, type IconName } from "../../ui/Icon";
import { progressFill, removeToast, type Toast, useToastStore } from "./ToastStore";

const LOOKS: Record<ToastKind, { glyph: IconName; colour: string }> = {
  info: { glyph: "sparkle", colour: "var(--color-accent)" },
  warn: { glyph: "bolt", colour: "#ffb340" },
  error: { glyph: "trash", colour: "var(--color-danger)" },
};

const SPRING = { type: "spring", stiffness: 380, damping: 32 } as const;
const BAR_SPRING = { type: "spring", stiffness: 200, damping: 28 } as const;

function Badge({ toast }: { toast: Toast }) {
  if (toast.type === "progress" && !toast.done) {
    return (
      <span className="flex h-[20px] w-[20px] shrink-0 items-center justify-center" aria-hidden="true">
        <span className="qv-spinner" style={{ width: 12, height: 12 }} />
      </span>
    );
  }
  const look = LOOKS[toast.kind];
  return (
    <span
      data-badge={toast.kind}
      className="flex h-[20px] w-[20px] shrink-0 items-center justify-center rounded-full"
      style={{ color: look.colour, backgroundColor: `color-mix(in srgb, ${look.colour} 14%, transparent)` }}
    >
      <Icon name={look.glyph} size={12} strokeWidth={2} />
    </span>
  );
}

function ToastBody({ toast }: { toast: Toast }) {
  return (
    <div className="flex min-w-0 flex-1 flex-col gap-[2px]">
      <div data-line="" className="text-[12.5px] font-semibold leading-snug" style={{ color: "var(--color-text)" }}>
        {toast.title}
      </div>
      {toast.type === "simple" && toast.message ? <div data-line="" className="text-hint">{toast.message}</div> : null}
      {toast.type === "progress" && !toast.done ? (
        <>
          <div className="text-hint truncate">{toast.currentName}</div>
          <div
            className="mt-[4px] h-[3px] w-full overflow-hidden rounded-full"
            style={{ backgroundColor: "var(--color-surface-3)" }}
          >
            <motion.div
              data-fill=""
              className="h-full rounded-full"
              style={{ backgroundColor: "var(--color-accent)" }}
              initial={false}
              animate={{ width: `${progressFill(toast.completed, toast.total)}%` }}
              transition={BAR_SPRING}
            />
          </div>
        </>
      ) : null}
    </div>
  );
}

export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  return (
    <div
      className="pointer-events-none fixed flex flex-col gap-[8px]"
      style={{ top: 16, right: 16, width: 300, zIndex: 50 }}
    >
      <AnimatePresence initial={false}>
        {[...toasts].reverse().map((toast) => (
          <motion.div
            key={toast.id}
            layout
            data-toast={toast.id}
            role="status"
            className="material-popover pointer-events-auto flex items-start gap-[10px] rounded-[14px] px-[12px] py-[10px] shadow-[var(--shadow-popover)]"
            initial={{ opacity: 0, y: -8, scale: 0.97 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: -4, scale: 0.97 }}
            transition={SPRING}
          >
            <Badge toast={toast} />
            <ToastBody toast={toast} />
            <button
              type="button"
              aria-label="Dismiss"
              onClick={() => removeToast(toast.id)}
              className="flex h-[20px] w-[20px] shrink-0 cursor-pointer items-center justify-center rounded-full text-text-tertiary hover:bg-surface-2 hover:text-text"
            >
              <Icon name="close" size={10} strokeWidth={2} />
            </button>
          </motion.div>
        ))}
      </AnimatePresence>
    </div>
  );
}
