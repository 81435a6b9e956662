// What the activation engine is doing, as its last "activation-event" said. No command asks
// for the phase, so a fresh page shows "idle" until the engine reports a change.
import { createStore, useStore } from "zustand";
import { useEvent } from "../bridge/hooks";
import type { DragPhase } from "../bridge/records";

export type { DragPhase };

export interface ActivationStoreState {
  dragPhase: DragPhase;
}

export const activationStore = createStore<ActivationStoreState>()(() => ({ dragPhase: "idle" }));

const phases: readonly string[] = ["idle", "dragging", "activated"] satisfies DragPhase[];

function isPhase(value: unknown): value is DragPhase {
  return typeof value === "string" && phases.includes(value);
}

/** Feeds the store from the engine's events while mounted; other phases leave it as it was. */
export function useActivationEvents(): void {
  useEvent("activation-event", (payload) => {
    const phase: unknown = payload?.phase;
    if (isPhase(phase)) activationStore.setState({ dragPhase: phase });
  });
}

export function useDragPhase(): DragPhase {
  return useStore(activationStore, (s) => s.dragPhase);
}
