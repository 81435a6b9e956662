import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useReducedMotion } from "../appearance/hooks";
import { type MotionLibrary, useMotionLibrary } from "./motionLibrary";
import { PortalTargetContext } from "./portal";

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  subtitle?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  width?: number;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => !el.closest("[inert]"));
}

export function Modal({ open, width = 420, ...frame }: ModalProps) {
  const reduced = useReducedMotion();
  const live = useMotionLibrary();
  // Taken as the dialog opens: one drawn still is not drawn anew when the library comes.
  const [lib, setLib] = useState<MotionLibrary | null>(open ? live : null);
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) setLib(live);
  }
  const opener = useRef<HTMLElement | null>(null);
  // The opener gets the focus back as soon as the dialog closes, not after its exit motion.
  useEffect(() => {
    if (open) return;
    const el = opener.current;
    opener.current = null;
    if (el?.isConnected) el.focus();
  }, [open]);
  const shown = open && <ModalFrame key="modal" {...frame} width={width} reduced={reduced} opener={opener} lib={lib} />;
  return createPortal(lib ? <lib.AnimatePresence>{shown}</lib.AnimatePresence> : shown, document.body);
}

interface FrameProps extends Omit<ModalProps, "open"> {
  width: number;
  reduced: boolean;
  opener: { current: HTMLElement | null };
  lib: MotionLibrary | null;
}

function ModalFrame({ onClose, title, subtitle, children, footer, width, reduced, opener, lib }: FrameProps) {
  const titleId = useId();
  const subtitleId = useId();
  const dialog = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const [host, setHost] = useState<HTMLElement | null>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  // The presence wrapper may run this again once the focus is inside: the first opener stays.
  useLayoutEffect(() => {
    const active = document.activeElement;
    if (opener.current === null && active instanceof HTMLElement && active !== document.body) {
      opener.current = active;
    }
    const p = panel.current;
    if (p) (focusables(p)[0] ?? p).focus();
  }, [opener]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        latestClose.current();
        return;
      }
      const d = dialog.current;
      if (e.key !== "Tab" || !d) return;
      const items = focusables(d);
      if (items.length === 0) {
        e.preventDefault();
        panel.current?.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      const inside = active instanceof Node && d.contains(active);
      if (e.shiftKey && (active === first || !inside)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (active === last || !inside)) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  const fade = reduced ? { duration: 0 } : { duration: 0.15 };
  const spring = reduced ? { duration: 0 } : ({ type: "spring", stiffness: 380, damping: 30 } as const);
  const hasHeader = title != null || subtitle != null;

  const M = lib?.motion;
  const backdrop = {
    className: "absolute inset-0 bg-black/18",
    "aria-hidden": true,
    "data-modal-backdrop": "",
    onClick: () => latestClose.current(),
  };
  const panelProps = {
    ref: panel,
    tabIndex: -1,
    className: "material-popover pointer-events-auto flex max-h-[90vh] flex-col rounded-[18px] shadow-[var(--shadow-card)] outline-none",
    style: { width },
  };
  const content = (
    <>
      {hasHeader && (
        <div className="px-5 pt-4 pb-3">
          {title != null && (
            <h2 id={titleId} className="text-title m-0 leading-[1.2]">
              {title}
            </h2>
          )}
          {subtitle != null && (
            <p id={subtitleId} className="text-hint m-0">
              {subtitle}
            </p>
          )}
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto px-5 pb-4">
        <PortalTargetContext.Provider value={host}>{children}</PortalTargetContext.Provider>
      </div>
      {footer != null && (
        <div className="flex items-center justify-end gap-2 border-t border-border px-5 py-3">
          <PortalTargetContext.Provider value={host}>{footer}</PortalTargetContext.Provider>
        </div>
      )}
    </>
  );

  return (
    <div className="fixed inset-0 z-60">
      {M ? <M.div {...backdrop} initial={{ opacity: 0 }} animate={{ opacity: 1 }} exit={{ opacity: 0 }} transition={fade} /> : <div {...backdrop} />}
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title != null ? titleId : undefined}
        aria-describedby={subtitle != null ? subtitleId : undefined}
        className="pointer-events-none absolute inset-0 flex items-center justify-center"
      >
        {M ? (
          <M.div
            {...panelProps}
            initial={reduced ? { opacity: 0 } : { opacity: 0, y: 12, scale: 0.96 }}
            animate={reduced ? { opacity: 1 } : { opacity: 1, y: 0, scale: 1 }}
            exit={reduced ? { opacity: 0 } : { opacity: 0, y: 8, scale: 0.98 }}
            transition={spring}
          >
            {content}
          </M.div>
        ) : (
          <div {...panelProps}>{content}</div>
        )}
        {/* Floating lists of the dialog's controls: inside the dialog, outside the panel (whose
            blur and transform would pin fixed positions to itself). */}
        <div ref={setHost} className="pointer-events-auto" />
      </div>
    </div>
  );
}
