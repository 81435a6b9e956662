// Typed calls over the shell's bridge: the commands the page calls, the events it hears and
// its own window. The program injects `window.qvBridge` before any script of the page runs.
import { bridge, type EventRecord, type ShellWindow, type StopFn } from "../shell";
import type {
  AccentColor,
  ActivationState,
  AppInfo,
  BugReportPreview,
  ConversionEstimate,
  ConversionKind,
  ConversionProgress,
  DockNotification,
  NotificationEntry,
  OpenConvertRequest,
  Preferences,
  ReleaseOutcome,
  StashItem,
  StagedBugReport,
  StashStats,
  SubmitArgs,
  UpdateCheckResult,
  UpdateDownloadProgress,
} from "./records";

type NoArgs = Record<string, never>;

/** Each command's argument object and reply. */
export interface Commands {
  get_app_info: [NoArgs, AppInfo];
  get_system_accent: [NoArgs, AccentColor];
  get_preferences: [NoArgs, Preferences];
  update_preferences: [{ prefs: Preferences }, null];
  start_activation: [NoArgs, null];
  get_stash_items: [NoArgs, StashItem[]];
  release_stash_item: [{ id: string }, ReleaseOutcome];
  clear_stash: [NoArgs, null];
  undo_remove: [NoArgs, boolean];
  can_undo: [NoArgs, boolean];
  convert_stash_items: [{ ids: string[]; options: ConversionKind }, string];
  estimate_conversion: [{ id: string; options: ConversionKind }, ConversionEstimate];
  get_notification_history: [NoArgs, NotificationEntry[]];
  clear_notification_history: [NoArgs, null];
  get_stash_stats: [NoArgs, StashStats];
  open_stash_folder: [NoArgs, null];
  open_file_path: [{ path: string }, null];
  open_roadmap_url: [NoArgs, null];
  open_quick_preview: [{ itemId: string }, null];
  read_stash_text: [{ path: string; maxBytes: number }, string];
  get_native_preview_data_uri: [{ path: string; targetPx: number }, string];
  check_for_update: [NoArgs, UpdateCheckResult];
  install_pending_update: [NoArgs, null];
  prepare_bug_report: [NoArgs, BugReportPreview];
  submit_bug_report_to_browser: [{ args: SubmitArgs }, StagedBugReport];
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C][0];
export type CommandReply<C extends CommandName> = Commands[C][1];

/** Each event's payload. */
export interface Events {
  "preferences-changed": Preferences;
  "stash-changed": StashItem[];
  "notification-added": NotificationEntry;
  "dock-notify": DockNotification;
  "conversion-progress": ConversionProgress;
  "dock-open-convert": OpenConvertRequest;
  "dock-quick-preview": string;
  "quick-preview-show": string;
  "activation-event": ActivationState;
  "update-download-progress": UpdateDownloadProgress;
}

export type EventName = keyof Events;

// A command without arguments may be called with none; the bridge sends the empty object.
type ArgsParam<C extends CommandName> = CommandArgs<C> extends NoArgs ? [args?: NoArgs] : [args: CommandArgs<C>];

/** Calls a command; rejects with the command's error text or the shell's own. */
export function invoke<C extends CommandName>(command: C, ...args: ArgsParam<C>): Promise<CommandReply<C>> {
  return bridge().invoke<CommandReply<C>>(command, args[0] ?? {});
}

/** Listens to an event from any sender; resolves with the stop function once registered. */
export function listen<E extends EventName>(event: E, handler: (record: EventRecord<Events[E]>) => void): Promise<StopFn> {
  return bridge().listen<Events[E]>(event, handler);
}

/** The page emits only "dock-notify"; the shell refuses others. */
export function emit<E extends EventName>(event: E, payload: Events[E]): Promise<void> {
  return bridge().emit(event, payload);
}

export function currentWindow(): ShellWindow {
  return bridge().window;
}

const DEFAULT_DRAG_THRESHOLD_PX = 4;

/** How far the pointer moves with a button held before a press becomes a drag: the desktop's
 * own setting when the shell gave it, else the common default. */
export function dragThreshold(): readonly [number, number] {
  return bridge().dragThreshold ?? [DEFAULT_DRAG_THRESHOLD_PX, DEFAULT_DRAG_THRESHOLD_PX];
}

/** Starts an operating-system drag of files; settles when the drag has ended or failed. */
export function startDrag(paths: string[]): Promise<void> {
  return bridge().startDrag(paths);
}
