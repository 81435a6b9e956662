// The page's one copy of the user's preferences. Every change is written at once, whole, and
// shown before the core answers. After a refused write the page shows what the core holds
// (read back), not a guess at it: putting back the value shown when the write began would
// drop later writes the core accepted, and a refused value would otherwise stay on screen.
import { useEffect } from "react";
import { createStore, useStore } from "zustand";
import { invoke } from "../bridge/bridge";
import type { Preferences } from "../bridge/records";

export interface PreferencesState {
  prefs: Preferences | undefined;
  /** True while a load is under way; writes do not set it. */
  loading: boolean;
  /** Loads the record from the core; always fulfils. */
  load: () => Promise<void>;
  /** Writes a whole record; rejects with the core's error when it refuses it. */
  update: (next: Preferences) => Promise<void>;
}

// Counts writes begun, so a late answer can tell whether a newer write has begun since.
let writesBegun = 0;
let failedLoads = 0;

/** Pause before the next load while `get_preferences` keeps failing. */
export const LOAD_RETRY_MS = 1000;

export const preferencesStore = createStore<PreferencesState>()((set, get) => ({
  prefs: undefined,
  loading: false,

  async load() {
    const writesAtStart = writesBegun;
    set({ loading: true });
    try {
      const prefs = await invoke("get_preferences");
      failedLoads = 0;
      // A write begun meanwhile reached the core after this read: its value stays.
      if (writesBegun === writesAtStart) set({ prefs, loading: false });
      else set({ loading: false });
    } catch (failure) {
      failedLoads += 1;
      console.error("get_preferences failed:", failure);
      set({ loading: false });
    }
  },

  async update(next) {
    const previous = get().prefs;
    const write = ++writesBegun;
    set({ prefs: next });
    try {
      await invoke("update_preferences", { prefs: next });
    } catch (failure) {
      let shown: Preferences | undefined = previous;
      try {
        shown = await invoke("get_preferences");
      } catch (readFailure) {
        console.error("get_preferences failed after a refused write:", readFailure);
      }
      if (write === writesBegun) set({ prefs: shown });
      throw failure;
    }
  },
}));

/**
 * The preferences for components: follows the store, and while mounted loads the record
 * whenever none is held and no load is under way (after a failure, with a short pause).
 */
export function usePreferences(): Pick<PreferencesState, "prefs" | "loading" | "update"> {
  const prefs = useStore(preferencesStore, (s) => s.prefs);
  const loading = useStore(preferencesStore, (s) => s.loading);
  const update = useStore(preferencesStore, (s) => s.update);
  useEffect(() => {
    // The store, not this render's copy: another user may have started a load already.
    const now = preferencesStore.getState();
    if (now.prefs !== undefined || now.loading) return;
    if (failedLoads === 0) {
      void now.load();
      return;
    }
    const timer = setTimeout(() => {
      const s = preferencesStore.getState();
      if (s.prefs === undefined && !s.loading) void s.load();
    }, LOAD_RETRY_MS);
    return () => clearTimeout(timer);
  }, [prefs, loading]);
  return { prefs, loading, update };
}
