// A scripted stand-in for the shell's bridge: replies by command name, events pushed by the test.
import type { EventRecord, ShellBridge } from "../../src/shell";

type Reply = (args?: Record<string, unknown>) => unknown;

export interface FakeBridge extends ShellBridge {
  calls: Array<{ name: string; args?: Record<string, unknown> }>;
  emitFromCore(event: string, payload: unknown): void;
  listenerCount(event: string): number;
}

export function installFakeBridge(replies: Record<string, Reply>): FakeBridge {
  const listeners = new Map<string, Set<(record: EventRecord) => void>>();
  const fake: FakeBridge = {
    calls: [],
    invoke<T>(name: string, args?: Record<string, unknown>) {
      fake.calls.push({ name, args });
      const reply = replies[name];
      if (!reply) return Promise.reject(`no reply scripted for ${name}`);
      try {
        return Promise.resolve(reply(args) as T);
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen<T>(event: string, handler: (record: EventRecord<T>) => void) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const h = handler as (record: EventRecord) => void;
      set.add(h);
      return Promise.resolve(() => void set.delete(h));
    },
    emit: () => Promise.resolve(),
    startDrag: () => Promise.resolve(),
    window: {
      label: "main",
      show: () => Promise.resolve(),
      hide: () => Promise.resolve(),
      setFocus: () => Promise.resolve(),
      minimize: () => Promise.resolve(),
      close: () => Promise.resolve(),
      setIgnoreCursorEvents: () => Promise.resolve(),
      startDragging: () => Promise.resolve(),
      onFocusChanged: () => Promise.resolve(() => {}),
    },
    emitFromCore(event, payload) {
      for (const h of listeners.get(event) ?? []) h({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  window.qvBridge = fake;
  return fake;
}
