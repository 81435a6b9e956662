// The conventions every view follows on the bridge: listeners stopped on unmount even when
// their registration is still under way, replies dropped once the asker has gone.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { bridge } from "../shell";
import { type CommandArgs, type CommandName, type CommandReply, type EventName, type Events, listen } from "./bridge";

/** True while the component is mounted: work that settles later checks it before setting state. */
export function useMounted(): { readonly current: boolean } {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/** The text of a failure: an error's message, anything else as text. */
export function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

// Keeps the newest value of a callback without restarting the effects that call it.
function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}

/**
 * Hears `event` while the component is mounted. The stop function comes through a promise, so
 * the clean-up waits for it: a registration that completes after unmount is still removed, and
 * nothing reaches the handler after unmount.
 */
export function useEvent<E extends EventName>(event: E, handler: (payload: Events[E]) => void): void {
  const latest = useLatest(handler);
  // Registered in the commit that mounts the component, not after a later paint: an event sent
  // once the view is on the page reaches it.
  useLayoutEffect(() => {
    let active = true;
    const registration = listen(event, (record) => {
      if (active) latest.current(record.payload);
    });
    registration.catch((error) => console.error(`listen ${event}:`, error));
    return () => {
      active = false;
      registration.then(
        (stop) => stop(),
        () => {},
      );
    };
  }, [event, latest]);
}

interface Mount {
  alive: boolean;
}

/**
 * Runs `fetch` when the component is mounted and hands the reply to `apply`, unless the
 * component was unmounted meanwhile. The returned function fetches again under the same rule
 * (for an event that says the data changed); replies are applied in the order they arrive.
 */
export function useMountFetch<T>(
  fetch: () => Promise<T>,
  apply: (value: T) => void,
  onError?: (failure: unknown) => void,
): () => void {
  const latest = useLatest({ fetch, apply, onError });
  const mount = useRef<Mount | null>(null);
  const refresh = useCallback(() => {
    const m = mount.current;
    if (!m?.alive) return;
    latest.current.fetch().then(
      (value) => {
        if (m.alive) latest.current.apply(value);
      },
      (failure) => {
        if (m.alive) latest.current.onError?.(failure);
      },
    );
  }, [latest]);
  useEffect(() => {
    const m = { alive: true };
    mount.current = m;
    refresh();
    return () => {
      m.alive = false;
    };
  }, [refresh]);
  return refresh;
}

export interface CommandState<T> {
  /** The last successful reply; emptied by a failure. */
  data: T | undefined;
  /** The text of the last failure; cleared when a call starts. */
  error: string | undefined;
  loading: boolean;
  /** Calls the command again; gives the reply, or nothing when the call failed. Never rejects. */
  execute: () => Promise<T | undefined>;
}

/**
 * Calls `command` on mount (unless `immediate` is false) and on demand. `args` is compared by
 * identity: pass the same object on every render, or none.
 */
export function useCommand<C extends CommandName>(
  command: C,
  args?: CommandArgs<C>,
  immediate = true,
): CommandState<CommandReply<C>> {
  type Reply = CommandReply<C>;
  const [state, setState] = useState<Omit<CommandState<Reply>, "execute">>({
    data: undefined,
    error: undefined,
    loading: immediate,
  });
  const mount = useRef<Mount | null>(null);
  useEffect(() => {
    const m = { alive: true };
    mount.current = m;
    return () => {
      m.alive = false;
    };
  }, []);

  const execute = useCallback(async (): Promise<Reply | undefined> => {
    const m = mount.current;
    const live = () => m === null || m.alive;
    if (live()) setState((s) => ({ ...s, loading: true, error: undefined }));
    try {
      const reply = await bridge().invoke<Reply>(command, args ?? {});
      if (live()) setState({ data: reply, error: undefined, loading: false });
      return reply;
    } catch (failure) {
      if (live()) setState({ data: undefined, error: messageOf(failure), loading: false });
      return undefined;
    }
  }, [command, args]);

  useEffect(() => {
    if (!immediate) return;
    let live = true;
    queueMicrotask(() => {
      if (live) void execute();
    });
    return () => {
      live = false;
    };
  }, [execute, immediate]);

  return { ...state, execute };
}
