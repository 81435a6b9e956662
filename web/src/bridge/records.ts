// The core's records as the page receives them: plain JSON in camelCase, converted nothing.

export type ThemeMode = "system" | "light" | "dark";
export type ScreenEdge = "top" | "bottom" | "left" | "right";
export type ActivationTriggerKind = "dwellEdge" | "clutchKey";
export type ImageFormat = "webp" | "jpeg" | "png" | "gif";
export type DocumentFormat = "plainText" | "markdown" | "html";
export type Rgb = [number, number, number];

export type ConversionKind =
  | { type: "image"; format: ImageFormat; quality: number; maxDimension: number | null }
  | { type: "document"; format: DocumentFormat };

export interface QuickConvertPreset {
  id: string;
  label: string;
  kind: ConversionKind;
  sourceExtensions?: string[];
}

export interface ActivationPrefs {
  enabledTriggers: ActivationTriggerKind[];
  clutchKey: string;
  dwellEdge: ScreenEdge;
  dwellThresholdMs: number;
  dragDistanceThreshold: number;
  edgeMarginPx: number;
  suppressInFullscreen?: boolean;
}

export interface CompressionSettings {
  quality: number;
  maxDimension: number;
}

export interface ConversionSettings {
  defaultImage: ConversionKind;
  defaultDocument: ConversionKind;
  quickPresets: QuickConvertPreset[];
}

export type ContextMenuActionId =
  | "open"
  | "convert"
  | "resize"
  | "removeMetadata"
  | "compress"
  | "extract"
  | "duplicate"
  | "release"
  | "deleteFile"
  | "revealInFolder"
  | "copyPath"
  | "share"
  | "email"
  | "moveLeft"
  | "moveRight"
  | "unknown";

export interface ContextMenuSettings {
  actions?: ContextMenuActionId[];
  showMore?: boolean;
}

export type QuickLookModifier = "none" | "shift" | "control" | "option" | "command";
export type MultiSelectModifier = "shift" | "control" | "option" | "command";

export interface DropZoneSettings {
  positionMode: "cursor" | "edge";
  edgeSide: ScreenEdge;
  hideBehavior: "autoHide" | "peek";
  toggleHotkey: string;
  dragInMode?: "move" | "copy";
  edgeDistancePx?: number;
  edgeAlignment?: "start" | "center" | "end";
  tooltipDelayMs?: number;
  quicklookModifier?: QuickLookModifier;
  multiSelectModifier?: MultiSelectModifier;
}

export interface GeneralSettings {
  theme: ThemeMode;
  launchOnStartup: boolean;
  stashSlotLimit: number;
  reducedMotion?: boolean;
  backgroundOpacity?: number;
  customAccent?: Rgb | null;
  customTint?: Rgb | null;
  customTintStrength?: number;
  stashTtlHours?: number;
}

export interface UpdatesSettings {
  enabled?: boolean;
  channel?: "stable" | "beta";
  skippedVersions?: string[];
}

export interface Preferences {
  activation: ActivationPrefs;
  compression: CompressionSettings;
  conversion: ConversionSettings;
  dropZone: DropZoneSettings;
  general: GeneralSettings;
  updates?: UpdatesSettings;
  contextMenu?: ContextMenuSettings;
}

export interface AppInfo {
  version: string;
  platform: string;
}

export interface AccentColor {
  r: number;
  g: number;
  b: number;
}

export type ToastKind = "info" | "warn" | "error";

export interface DockNotification {
  kind: ToastKind;
  title: string;
  message?: string | null;
}

export type DragPhase = "idle" | "dragging" | "activated";

export interface ActivationState {
  phase: DragPhase;
  trigger: ActivationTriggerKind | null;
  cursorX: number;
  cursorY: number;
}

export interface StashItem {
  id: string;
  kind: string;
  name: string;
  sizeBytes: number;
  path: string | null;
  stagedPath: string | null;
  preview: string | null;
  mimeType: string | null;
  selected: boolean;
  stagedAt: number;
  missing: boolean;
}

export interface NotificationEntry {
  id: string;
  kind: "info" | "warn" | "error" | "conversion";
  title: string;
  message?: string | null;
  at: number;
}

export interface ConversionProgress {
  jobId: string;
  completed: number;
  total: number;
  currentName: string;
  phase: "started" | "progress" | "done" | "error";
  message: string | null;
  deltaBytes: number | null;
}

export interface OpenConvertRequest {
  itemIds: string[];
  intent?: string;
}

export interface StashStats {
  count: number;
  totalBytes: number;
  stagingRoot: string;
}

export interface ConversionEstimate {
  bytes: number;
  before: number;
}

export interface UpdateCheckResult {
  available: boolean;
  version: string | null;
  date: string | null;
  notes: string | null;
}

export interface UpdateDownloadProgress {
  downloaded: number;
  total: number;
}

export type ReleaseOutcome =
  | { kind: "released"; name: string; path: string }
  | { kind: "removedOnly"; name: string }
  | { kind: "restoreFailed"; name: string; error: string }
  | { kind: "notFound" };

export interface MandatoryInfo {
  appVersion: string;
  osPlatform: string;
  osVersion: string;
}

export interface SystemInfo {
  cpuArch: string;
  ramMb: number;
  screenCount: number;
  locale: string;
}

/** Every key may be left out. */
export interface PrefsSummary {
  theme?: string;
  reducedMotion?: boolean;
  stashSlotLimit?: number;
  stashTtlHours?: number;
  hideBehavior?: string;
  stashItemCount?: number;
}

/** What a bug report would hold, as the review dialog shows it. */
export interface BugReportPreview {
  mandatory: MandatoryInfo;
  systemInfo: SystemInfo;
  prefs: PrefsSummary;
  /** The masked log tail; empty when there is none. */
  logs: string;
  logRedactionCount: number;
}

export interface SubmitArgs {
  includeSystemInfo: boolean;
  includePrefs: boolean;
  includeLogs: boolean;
}

export interface StagedBugReport {
  url: string;
  /** Empty when the server sent none. */
  expiresAt: string;
}
