// The set-up every page test of the settings view shares: texts, no motion, fake timers, an
// empty preferences store, and everything put back afterwards.
import { act, cleanup } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import { setupTranslations } from "../../src/i18n";
import { preferencesStore } from "../../src/stores/preferences";

/** The first render of the page's pieces is slow on a busy machine. */
export const SLOW = { timeout: 20_000 };

/** Runs what is due now: answers, effects and timers of 0 ms. */
export const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

/** Runs the timers due within `ms`, with what they set off. */
export const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** Texts, no motion and fake timers for every page test, then `reset`; all put back afterwards. */
export function pageHooks(reset: () => void = () => {}): void {
  beforeAll(() => {
    MotionGlobalConfig.skipAnimations = true;
    setupTranslations();
  });
  beforeEach(() => {
    vi.useFakeTimers();
    reset();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}

/** `pageHooks` with the preferences store emptied before each test. */
export function settingsPageHooks(reset: () => void = () => {}): void {
  pageHooks(() => {
    preferencesStore.setState({ prefs: undefined, loading: false });
    reset();
  });
}
