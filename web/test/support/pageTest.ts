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

export function settingsPageHooks(reset: () => void = () => {}): void {
  beforeAll(() => {
    MotionGlobalConfig.skipAnimations = true;
    setupTranslations();
  });
  beforeEach(() => {
    vi.useFakeTimers();
    preferencesStore.setState({ prefs: undefined, loading: false });
    reset();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}
