// The toasts on screen, oldest first. Every change reads the list as it is at that moment, so
// a timer that fires after other toasts came or went removes exactly its own toast.
import { create } from "zustand";
import type { ConversionProgress, DockNotification, ToastKind } from "../../bridge/records";
import { whenFirstPainted } from "../../ui/firstPaint";

export const SIMPLE_TOAST_MS = 5200;
export const FINISHED_JOB_MS = 4500;
// A page out of sight draws no frames: its toasts' time then counts from this long after they came.
export const UNDRAWN_TOAST_MS = 10_000;

export interface SimpleToast {
  type: "simple";
  id: string;
  kind: ToastKind;
  title: string;
  message?: string | null;
}

export interface ProgressToast {
  type: "progress";
  id: string;
  kind: ToastKind;
  title: string;
  completed: number;
  total: number;
  currentName: string;
  done: boolean;
  deltaBytes: number | null;
}

export type Toast = SimpleToast | ProgressToast;

interface ToastState {
  toasts: Toast[];
  replace: (toasts: Toast[]) => void;
}

export const useToastStore = create<ToastState>((set) => ({
  toasts: [],
  replace: (toasts) => set({ toasts }),
}));

const current = () => useToastStore.getState().toasts;
const replace = (toasts: Toast[]) => useToastStore.getState().replace(toasts);

export function removeToast(id: string): void {
  const list = current();
  if (list.some((t) => t.id === id)) replace(list.filter((t) => t.id !== id));
}

// A toast's time counts from the frame that first shows it: on a busy machine that frame can
// come seconds late, and a toast counted from its arrival would leave before it was ever seen.
function leaveAfterShown(id: string, ms: number): void {
  whenFirstPainted(() => setTimeout(() => removeToast(id), ms), UNDRAWN_TOAST_MS);
}

// Counts simple toasts for the life of the page.
let simpleCount = 0;

export function showNotification(payload: DockNotification): void {
  simpleCount += 1;
  const id = `simple-${simpleCount}`;
  replace([...current(), { type: "simple", id, kind: payload.kind, title: payload.title, message: payload.message }]);
  leaveAfterShown(id, SIMPLE_TOAST_MS);
}

/** A size change with its sign kept: -1536 reads "-1.5 KB". */
export function formatSignedSize(v: number): string {
  const magnitude = Math.abs(v);
  if (magnitude < 1024) return `${v} B`;
  if (magnitude < 1_048_576) return `${(v / 1024).toFixed(1)} KB`;
  return `${(v / 1_048_576).toFixed(1)} MB`;
}

function summaryTitle(p: ConversionProgress): string {
  if (p.phase === "error") return "Conversion failed";
  const saved = typeof p.deltaBytes === "number" && p.deltaBytes < 0 ? ` (${formatSignedSize(p.deltaBytes)})` : "";
  if (p.total === 1) return `Converted ${p.currentName || "item"}${saved}`;
  return `Converted ${p.total} items${saved}`;
}

export function showProgress(p: ConversionProgress): void {
  const id = `progress-${p.jobId}`;
  const done = p.phase === "done" || p.phase === "error";
  const toast: ProgressToast = {
    type: "progress",
    id,
    kind: p.phase === "error" ? "error" : "info",
    title: done ? summaryTitle(p) : `Converting ${p.completed} of ${p.total}`,
    completed: p.completed,
    total: p.total,
    currentName: p.currentName ?? "",
    done,
    deltaBytes: p.deltaBytes ?? null,
  };
  const list = current();
  const at = list.findIndex((t) => t.id === id);
  replace(at < 0 ? [...list, toast] : list.map((t, i) => (i === at ? toast : t)));
  // Each finishing event has its own timer; none is ever cancelled.
  if (done) leaveAfterShown(id, FINISHED_JOB_MS);
}

/** Fill of a job's bar in per cent; a total of 0 gives an empty bar. */
export function progressFill(completed: number, total: number): number {
  return Math.min(100, Math.round((completed / Math.max(total, 1)) * 100));
}
