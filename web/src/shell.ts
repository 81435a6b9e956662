// The shell's bridge as the page sees it: the program injects `window.qvBridge` before any
// script of the page runs.

export interface EventRecord<T = unknown> {
  event: string;
  payload: T;
}

export type StopFn = () => void;

export interface ShellWindow {
  readonly label: string;
  show(): Promise<void>;
  hide(): Promise<void>;
  setFocus(): Promise<void>;
  minimize(): Promise<void>;
  close(): Promise<void>;
  setIgnoreCursorEvents(ignore: boolean): Promise<void>;
  startDragging(): Promise<void>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<StopFn>;
}

export interface ShellBridge {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (record: EventRecord<T>) => void): Promise<StopFn>;
  emit(event: string, payload?: unknown): Promise<void>;
  readonly window: ShellWindow;
  startDrag(paths: string[]): Promise<void>;
  /** The desktop's drag threshold (across, down) in the page's pixels; null when not known. */
  readonly dragThreshold?: readonly [number, number] | null;
}

declare global {
  interface Window {
    qvBridge?: ShellBridge;
  }
}

export function bridge(): ShellBridge {
  const b = window.qvBridge;
  if (!b) throw new Error("shell bridge missing");
  return b;
}
