import type { ComponentType } from "react";
import type { Route } from "../routes";
import { NotificationsOverlay } from "./notifications/NotificationsOverlay";
import { QuickPreviewView } from "./preview/QuickPreviewView";
import { StashSearchView } from "./search/StashSearchView";
import { SettingsView } from "./settings/SettingsView";

export { ActivationBadge } from "./shared/ActivationBadge";
export { NotificationsOverlay, QuickPreviewView, SettingsView, StashSearchView };

export const views: Record<Route, ComponentType> = {
  settings: SettingsView,
  notifications: NotificationsOverlay,
  search: StashSearchView,
  preview: QuickPreviewView,
};
