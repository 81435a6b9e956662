// Which stash items the convert dialog is open for; opened by the Convert tab and by the dock.
import { createStore, useStore } from "zustand";

/** "resize" comes from the dock's "Resize..." entry: the dialog then starts with Resize on. */
export type ConvertDialogIntent = "convert" | "resize";

export interface ConvertDialogState {
  itemIds: string[];
  open: boolean;
  intent: ConvertDialogIntent;
  /** Sets the items and opens the dialog in one change. */
  openFor: (itemIds: string[], intent?: ConvertDialogIntent) => void;
  /** Closes the dialog; the items stay. */
  close: () => void;
}

export const ConvertDialogStore = createStore<ConvertDialogState>()((set) => ({
  itemIds: [],
  open: false,
  intent: "convert",
  openFor: (itemIds, intent = "convert") => set({ itemIds: [...itemIds], open: true, intent }),
  close: () => set({ open: false }),
}));

export function useConvertDialog<T>(select: (state: ConvertDialogState) => T): T {
  return useStore(ConvertDialogStore, select);
}
