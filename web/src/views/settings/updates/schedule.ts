// The cadence of automatic update checks, shared by the section and the page-wide check.
import { useEffect, useLayoutEffect, useRef } from "react";

/** From the moment checks are switched on (or mounted on) to the first automatic check. */
export const FIRST_CHECK_DELAY_MS = 60_000;
/** Between automatic checks, counted from that same moment, apart from the first check. */
export const CHECK_INTERVAL_MS = 4 * 60 * 60 * 1000;

/**
 * While `on`, runs `check` once after the first delay and then on every interval, both timers
 * started together. Turning it off, or unmounting, cancels both; turning it on starts afresh.
 */
export function useCheckSchedule(on: boolean, check: () => void): void {
  const latest = useRef(check);
  useLayoutEffect(() => {
    latest.current = check;
  });
  useEffect(() => {
    if (!on) return;
    const first = setTimeout(() => latest.current(), FIRST_CHECK_DELAY_MS);
    const every = setInterval(() => latest.current(), CHECK_INTERVAL_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [on]);
}
