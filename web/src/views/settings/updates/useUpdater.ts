// The state behind the Updates section: checks on demand and on its own schedule, the
// install with its progress, and skipping a version. Lives as long as the section is shown.
import { useCallback, useRef, useState } from "react";
import { invoke } from "../../../bridge/bridge";
import { messageOf, useEvent, useMounted } from "../../../bridge/hooks";
import { preferencesStore } from "../../../stores/preferences";
import { useStore } from "zustand";
import { isSkipped, offeredVersion, updatesOf, withSkipped } from "./offer";
import { useCheckSchedule } from "./schedule";

export type UpdaterStatus = "idle" | "checking" | "uptoDate" | "available" | "downloading" | "error";

export interface OfferedUpdate {
  version: string;
  date: string | null;
  notes: string | null;
}

export interface DownloadProgress {
  downloaded: number;
  total: number;
}

export type CheckResult =
  | { kind: "alreadyInflight" }
  | { kind: "uptoDate" }
  | { kind: "skipped"; version: string }
  | { kind: "available"; version: string }
  | { kind: "error"; message: string };

export interface Updater {
  status: UpdaterStatus;
  update: OfferedUpdate | undefined;
  progress: DownloadProgress | undefined;
  error: string | undefined;
  checkNow: () => Promise<CheckResult>;
  installNow: () => void;
  skip: () => void;
}

export function useUpdater(): Updater {
  const [status, setStatus] = useState<UpdaterStatus>("idle");
  const [update, setUpdateState] = useState<OfferedUpdate | undefined>(undefined);
  const [progress, setProgress] = useState<DownloadProgress | undefined>(undefined);
  const [error, setError] = useState<string | undefined>(undefined);
  // The offer as the operations see it, without waiting for a render.
  const offer = useRef<OfferedUpdate | undefined>(undefined);
  const inFlight = useRef(false);
  const alive = useMounted();

  const setUpdate = useCallback((next: OfferedUpdate | undefined) => {
    offer.current = next;
    setUpdateState(next);
  }, []);

  const checkNow = useCallback(async (): Promise<CheckResult> => {
    if (inFlight.current) return { kind: "alreadyInflight" };
    inFlight.current = true;
    setStatus("checking");
    setError(undefined);
    try {
      const reply = await invoke("check_for_update");
      const version = offeredVersion(reply);
      // Skips are read as they are when the answer comes, not when the check began.
      const skipped = version !== undefined && isSkipped(preferencesStore.getState().prefs, version);
      if (alive.current) {
        setStatus(version === undefined || skipped ? "uptoDate" : "available");
        setUpdate(version === undefined || skipped ? undefined : { version, date: reply.date ?? null, notes: reply.notes ?? null });
      }
      if (version === undefined) return { kind: "uptoDate" };
      return skipped ? { kind: "skipped", version } : { kind: "available", version };
    } catch (failure) {
      const message = messageOf(failure);
      if (alive.current) {
        setError(message);
        setStatus("error");
      }
      return { kind: "error", message };
    } finally {
      inFlight.current = false;
    }
  }, [setUpdate]);

  const installNow = useCallback(() => {
    if (offer.current === undefined) return;
    setStatus("downloading");
    setProgress({ downloaded: 0, total: 0 });
    // A successful install ends the program, so only a refusal comes back.
    invoke("install_pending_update").catch((failure) => {
      if (!alive.current) return;
      setError(messageOf(failure));
      setStatus("error");
    });
  }, []);

  const skip = useCallback(() => {
    const current = offer.current;
    const store = preferencesStore.getState();
    const prefs = store.prefs;
    if (current === undefined || prefs === undefined) return;
    const updates = updatesOf(prefs);
    const next = { ...prefs, updates: { ...updates, skippedVersions: withSkipped(updates.skippedVersions, current.version) } };
    // The store puts a refused write right; the section keeps showing the skip.
    store.update(next).catch((failure) => console.error("skipping a version failed:", failure));
    setUpdate(undefined);
    setStatus("uptoDate");
  }, [setUpdate]);

  useEvent("update-download-progress", (payload) => {
    if (typeof payload?.downloaded !== "number" || typeof payload.total !== "number") return;
    setProgress({ downloaded: payload.downloaded, total: payload.total });
  });

  // Off while no preferences are held: the section waits for the user's choice.
  const enabled = useStore(preferencesStore, (s) => s.prefs !== undefined && updatesOf(s.prefs).enabled);
  useCheckSchedule(enabled, () => void checkNow());

  return { status, update, progress, error, checkNow, installNow, skip };
}
