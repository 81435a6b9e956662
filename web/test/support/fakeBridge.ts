// A stand-in for the shell's bridge: calls are recorded and answered by the test (by a
// handler per command, or by hand), listeners are counted, events are sent on demand.
import type { EventRecord, ShellBridge, StopFn } from "../../src/shell";

export interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

type Handler = (args: Record<string, unknown>) => unknown;
type Listener = (record: EventRecord) => void;

export interface FakeBridge {
  bridge: ShellBridge;
  /** Every command call, answered or not, in order. */
  calls: Call[];
  /** Calls of one command. */
  callsOf(name: string): Call[];
  /** Answers a command at once from now on; a throw or a rejected promise fails the call. */
  answer(name: string, handler: Handler): void;
  /** Window operations as "op" or "op:value", in order. */
  windowOps: string[];
  emitted: { event: string; payload: unknown }[];
  /** Sends an event to the page's listeners. */
  send(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  /** While held, listen registrations stay unanswered until `releaseListens`. */
  holdListens(): void;
  releaseListens(): void;
}

export function fakeBridge(label = "main"): FakeBridge {
  const calls: Call[] = [];
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<Listener>>();
  const windowOps: string[] = [];
  const emitted: { event: string; payload: unknown }[] = [];
  let held: (() => void)[] | null = null;

  const op =
    (name: string) =>
    (value?: unknown): Promise<void> => {
      windowOps.push(value === undefined ? name : `${name}:${String(value)}`);
      return Promise.resolve();
    };

  const bridge: ShellBridge = {
    invoke<T>(name: string, args?: Record<string, unknown>): Promise<T> {
      return new Promise<T>((resolve, reject) => {
        const call: Call = { name, args: args ?? {}, resolve: resolve as (v: unknown) => void, reject };
        calls.push(call);
        const handler = handlers.get(name);
        if (!handler) return;
        try {
          Promise.resolve(handler(call.args)).then(call.resolve, call.reject);
        } catch (error) {
          call.reject(error);
        }
      });
    },
    listen<T>(event: string, handler: (record: EventRecord<T>) => void): Promise<StopFn> {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = handler as Listener;
      set.add(entry);
      const stop = () => {
        set.delete(entry);
      };
      if (held) {
        const queue = held;
        return new Promise((resolve) => queue.push(() => resolve(stop)));
      }
      return Promise.resolve(stop);
    },
    emit(event: string, payload?: unknown): Promise<void> {
      emitted.push({ event, payload });
      return Promise.resolve();
    },
    window: {
      label,
      show: op("show"),
      hide: op("hide"),
      setFocus: op("setFocus"),
      minimize: op("minimize"),
      close: op("close"),
      setIgnoreCursorEvents: op("setIgnoreCursorEvents"),
      startDragging: op("startDragging"),
      onFocusChanged: () => Promise.resolve(() => {}),
    },
    startDrag: () => Promise.resolve(),
  };

  return {
    bridge,
    calls,
    callsOf: (name) => calls.filter((c) => c.name === name),
    answer: (name, handler) => handlers.set(name, handler),
    windowOps,
    emitted,
    send(event, payload) {
      for (const listener of [...(listeners.get(event) ?? [])]) listener({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    holdListens() {
      held = [];
    },
    releaseListens() {
      const queue = held ?? [];
      held = null;
      for (const release of queue) release();
    },
  };
}

/** Puts a fake bridge where the program puts the real one. */
export function installFakeBridge(label = "main"): FakeBridge {
  const fake = fakeBridge(label);
  Object.defineProperty(window, "qvBridge", { value: fake.bridge, configurable: true, writable: true });
  return fake;
}

/** Lets queued promise callbacks and microtasks run. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
