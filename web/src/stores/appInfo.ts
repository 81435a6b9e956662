// The running program's identity, filled by the settings view from `get_app_info`.
import { createStore, useStore } from "zustand";
import type { AppInfo } from "../bridge/records";

export interface AppInfoState {
  appInfo: AppInfo | undefined;
  setAppInfo: (appInfo: AppInfo) => void;
}

export const appInfoStore = createStore<AppInfoState>()((set) => ({
  appInfo: undefined,
  setAppInfo: (appInfo) => set({ appInfo }),
}));

export function useAppInfo(): AppInfo | undefined {
  return useStore(appInfoStore, (s) => s.appInfo);
}
