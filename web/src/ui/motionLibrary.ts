// The animation library is a large script that no first frame needs: controls draw without it
// and animate once it is here. It is asked for after the first frame is out (or after a while
// in a window that runs no frames), so its download and compile never hold that frame back.
import { useEffect, useState, useSyncExternalStore } from "react";
import { whenFirstPainted } from "./firstPaint";

export type MotionLibrary = typeof import("./motionParts");

/** A window that is not shown runs no frames; the library comes after this long anyway. */
const LOAD_FALLBACK_MS = 200;

let library: MotionLibrary | null = null;
let requested = false;
const waiting = new Set<() => void>();

function load(): void {
  import("./motionParts")
    .then((m) => {
      library = m;
      for (const wake of [...waiting]) wake();
    })
    .catch((error) => console.error("animation library failed to load:", error));
}

/** Asks for the library once per page, after the first frame. */
export function requestMotionLibrary(): void {
  if (requested) return;
  requested = true;
  whenFirstPainted(load, LOAD_FALLBACK_MS);
}

/** The library when it has arrived, else null. */
export function motionLibrary(): MotionLibrary | null {
  return library;
}

function subscribe(wake: () => void): () => void {
  waiting.add(wake);
  return () => waiting.delete(wake);
}

/** The library, or null until it has arrived; the caller draws again when it does. */
export function useMotionLibrary(): MotionLibrary | null {
  useEffect(requestMotionLibrary, []);
  return useSyncExternalStore(subscribe, motionLibrary, motionLibrary);
}

/**
 * The library as it was when the caller mounted, for the caller's whole life: a part that
 * mounted without it stays still rather than being drawn anew (and losing its state) when it
 * arrives.
 */
export function useMotionLibraryAtMount(): MotionLibrary | null {
  useEffect(requestMotionLibrary, []);
  const [atMount] = useState(motionLibrary);
  return atMount;
}
