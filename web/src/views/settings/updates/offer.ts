// Reading a check's reply against the user's skipped versions.
import type { Preferences, UpdateCheckResult, UpdatesSettings } from "../../../bridge/records";

export const UPDATES_DEFAULTS: Required<UpdatesSettings> = { enabled: true, channel: "stable", skippedVersions: [] };

/** The group with its defaults filled in, as the core reads a missing group or field. */
export function updatesOf(prefs: Preferences | undefined): Required<UpdatesSettings> {
  return { ...UPDATES_DEFAULTS, ...prefs?.updates };
}

/** The version a reply offers, or nothing when it offers none. */
export function offeredVersion(reply: UpdateCheckResult | null | undefined): string | undefined {
  if (reply?.available !== true) return undefined;
  return typeof reply.version === "string" && reply.version !== "" ? reply.version : undefined;
}

export function isSkipped(prefs: Preferences | undefined, version: string): boolean {
  return (prefs?.updates?.skippedVersions ?? []).includes(version);
}

/** The skipped list without repeats (first of each kept), with `version` last unless present. */
export function withSkipped(skipped: readonly string[], version: string): string[] {
  const list = [...new Set(skipped)];
  if (!list.includes(version)) list.push(version);
  return list;
}
