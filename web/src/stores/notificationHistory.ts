// The settings page's copy of the core's notification history, newest first. Filled once by
// the loader and kept current from "notification-added", so it stays whole while the
// section that shows it is not mounted.
import { useEffect } from "react";
import { createStore, useStore } from "zustand";
import { invoke, listen } from "../bridge/bridge";
import type { NotificationEntry } from "../bridge/records";

/** The core keeps no more than this either. */
export const HISTORY_LIMIT = 80;

export interface NotificationHistoryState {
  items: NotificationEntry[];
  replaceAll: (items: NotificationEntry[]) => void;
  /** Adds an entry at the front unless its id is listed already. */
  prepend: (entry: NotificationEntry) => void;
  /** Joins the core's answer with what is held, one entry per id, newest first. */
  merge: (reply: NotificationEntry[]) => void;
  clear: () => void;
}

export const notificationHistoryStore = createStore<NotificationHistoryState>()((set, get) => ({
  items: [],
  replaceAll: (items) => set({ items: items.slice(0, HISTORY_LIMIT) }),
  prepend: (entry) => {
    const items = get().items;
    if (items.some((e) => e.id === entry.id)) return;
    set({ items: [entry, ...items].slice(0, HISTORY_LIMIT) });
  },
  merge: (reply) => {
    const seen = new Set<string>();
    const joined: NotificationEntry[] = [];
    // Entries heard as events are the fresher copies; they come first on equal times.
    for (const entry of [...get().items, ...reply]) {
      if (seen.has(entry.id)) continue;
      seen.add(entry.id);
      joined.push(entry);
    }
    joined.sort((a, b) => b.at - a.at);
    const items = joined.slice(0, HISTORY_LIMIT);
    // An answer that brings nothing new (an empty history, most often) leaves the list, and
    // every view of it, as it is.
    const held = get().items;
    if (items.length === held.length && items.every((e, i) => e === held[i])) return;
    set({ items });
  },
  clear: () => set({ items: [] }),
}));

export function useNotificationHistory(): NotificationEntry[] {
  return useStore(notificationHistoryStore, (s) => s.items);
}

/**
 * Keeps the store current while mounted. It listens before it asks for the history, so an
 * entry the core adds while the answer is on its way is not lost; the answer is merged in.
 */
export function useNotificationHistoryLoader(): void {
  useEffect(() => {
    let active = true;
    const store = notificationHistoryStore.getState();
    const fetchHistory = () => {
      if (!active) return;
      invoke("get_notification_history").then(
        (reply) => {
          if (active && Array.isArray(reply)) store.merge(reply);
        },
        (error) => console.error("get_notification_history failed:", error),
      );
    };
    const registration = listen("notification-added", (record) => {
      if (active && record.payload) store.prepend(record.payload);
    });
    registration.then(fetchHistory, (error) => {
      console.error("listen notification-added:", error);
      fetchHistory();
    });
    return () => {
      active = false;
      registration.then(
        (stop) => stop(),
        () => {},
      );
    };
  }, []);
}
