// Which stash items the convert dialog is open for; opened by the Convert tab and by the dock.
import { createStore, useStore } from "zustand";

export interface ConvertDialogState {
  itemIds: string[];
  open: boolean;
  /** Sets the items and opens the dialog in one change. */
  openFor: (itemIds: string[]) => void;
  /** Closes the dialog; the items stay. */
  close: () => void;
}

export const ConvertDialogStore = createStore<ConvertDialogState>()((set) => ({
  itemIds: [],
  open: false,
  openFor: (itemIds) => set({ itemIds: [...itemIds], open: true }),
  close: () => set({ open: false }),
}));

export function useConvertDialog<T>(select: (state: ConvertDialogState) => T): T {
  return useStore(ConvertDialogStore, select);
}
