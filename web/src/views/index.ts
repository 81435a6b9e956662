import type { ComponentType } from "react";
import type { Route } from "../routes";

// Each window loads and compiles its own view only; what the views share is one chunk (see vite.config.ts).
export const viewLoaders: Record<Route, () => Promise<ComponentType>> = {
  settings: () => import("./settings/SettingsView").then((m) => m.SettingsView),
  notifications: () => import("./notifications/NotificationsOverlay").then((m) => m.NotificationsOverlay),
  search: () => import("./search/StashSearchView").then((m) => m.StashSearchView),
  preview: () => import("./preview/QuickPreviewView").then((m) => m.QuickPreviewView),
};
