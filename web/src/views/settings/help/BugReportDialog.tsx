// Shows what a bug report would hold, lets the user pick its optional parts, then has the core
// stage it and open the review page in the browser. Nothing leaves the machine before the
// submit button is pressed.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "../../../i18n";
import { invoke } from "../../../bridge/bridge";
import { useMounted } from "../../../bridge/hooks";
import type { BugReportPreview, StagedBugReport } from "../../../bridge/records";
import { emitToast } from "../../../bridge/toast";
import { Button } from "../../../ui/Button";
import { Icon } from "../../../ui/Icon";
import { Modal } from "../../../ui/Modal";

const MONO = "ui-monospace, Menlo, Consolas, monospace";
const READ_FAILED = "Couldn't read app context.";
const OPEN_FAILED = "Couldn't open the review page.";

export type DialogStatus =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "ready"; preview: BugReportPreview }
  | { kind: "submitting"; preview: BugReportPreview }
  | { kind: "submitError"; preview: BugReportPreview; message: string }
  | { kind: "opened"; preview: BugReportPreview; result: StagedBugReport };

export interface Flags {
  includeSystemInfo: boolean;
  includePrefs: boolean;
  includeLogs: boolean;
}

const START_FLAGS: Flags = { includeSystemInfo: true, includePrefs: false, includeLogs: false };

// A reply without the always-sent part cannot be shown; it counts as a failed read.
function isPreview(reply: unknown): reply is BugReportPreview {
  const r = reply as Partial<BugReportPreview> | null;
  return (
    typeof r === "object" && r !== null && typeof r.mandatory === "object" && r.mandatory !== null && typeof r.logs === "string"
  );
}

export interface BugReportDialogProps {
  open: boolean;
  onClose: () => void;
}

export function BugReportDialog({ open, onClose }: BugReportDialogProps) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<DialogStatus>({ kind: "loading" });
  const [flags, setFlags] = useState<Flags>(START_FLAGS);
  // The submit click reads the status as it stands, not as the last render saw it.
  const current = useRef<DialogStatus>(status);
  const inFlight = useRef(false);
  const alive = useMounted();
  const show = (next: DialogStatus) => {
    current.current = next;
    if (alive.current) setStatus(next);
  };

  // A fresh preview each time the dialog opens; the old state stays until it arrives.
  useEffect(() => {
    if (!open) return;
    let live = true;
    invoke("prepare_bug_report").then(
      (reply) => {
        if (!live) return;
        if (!isPreview(reply)) {
          show({ kind: "error", message: READ_FAILED });
          return;
        }
        show({ kind: "ready", preview: reply });
        setFlags(START_FLAGS);
      },
      (failure) => {
        if (live) show({ kind: "error", message: failure instanceof Error ? failure.message : READ_FAILED });
      },
    );
    return () => {
      live = false;
    };
  }, [open]);

  const submit = async () => {
    const from = current.current;
    if (inFlight.current || (from.kind !== "ready" && from.kind !== "submitError")) return;
    const preview = from.preview;
    inFlight.current = true;
    show({ kind: "submitting", preview });
    try {
      const result = await invoke("submit_bug_report_to_browser", {
        args: { ...flags, includeLogs: flags.includeLogs && preview.logs !== "" },
      });
      show({ kind: "opened", preview, result });
      await emitToast("info", t("settings.help.toast.bugOpened"), t("settings.help.toast.bugOpenedHint"));
    } catch (failure) {
      const message =
        failure instanceof Error ? failure.message : typeof failure === "string" ? failure : OPEN_FAILED;
      show({ kind: "submitError", preview, message });
      await emitToast("error", t("settings.help.toast.bugFail"), message).catch((error: unknown) =>
        console.error("bug report toast failed:", error),
      );
    } finally {
      inFlight.current = false;
    }
  };

  const busy = status.kind === "loading" || status.kind === "submitting";
  const footer =
    status.kind === "opened" ? (
      <Button variant="primary" onClick={onClose}>
        {t("status.ready")}
      </Button>
    ) : (
      <>
        <Button variant="ghost" onClick={onClose}>
          {t("settings.help.preview.cancel")}
        </Button>
        <Button variant="primary" leading={<Icon name="external" size={13} />} disabled={busy} onClick={() => void submit()}>
          {status.kind === "submitting" ? t("settings.help.preview.submitting") : t("settings.help.preview.submit")}
        </Button>
      </>
    );

  return (
    <Modal
      open={open}
      onClose={onClose}
      width={520}
      title={t("settings.help.preview.title")}
      subtitle={t("settings.help.preview.description")}
      footer={footer}
    >
      <div className="flex flex-col gap-4">
        {status.kind === "loading" && <p className="text-hint m-0">{t("status.loading")}</p>}
        {status.kind === "error" && <ErrorNotice message={status.message} />}
        {(status.kind === "ready" || status.kind === "submitting" || status.kind === "submitError") && (
          <BugReportSections
            preview={status.preview}
            flags={flags}
            onFlags={(change) => setFlags((f) => ({ ...f, ...change }))}
            disabled={status.kind === "submitting"}
          />
        )}
        {status.kind === "submitError" && <ErrorNotice message={status.message} />}
        {status.kind === "opened" && <OpenedNotice url={status.result.url} />}
      </div>
    </Modal>
  );
}

/** The lines under each optional part, as the dialog shows them. */
export function systemInfoLine(p: BugReportPreview): string {
  const s = p.systemInfo;
  return `${s.cpuArch} · ${s.ramMb} MB · ${s.screenCount} screen(s) · ${s.locale}`;
}

export function prefsLine(p: BugReportPreview): string {
  const s = p.prefs;
  return `theme=${s.theme ?? "—"} · stash=${s.stashItemCount ?? 0} items · ttl=${s.stashTtlHours ?? "—"}h`;
}

export function logsLine(p: BugReportPreview): string {
  return p.logs === "" ? "(no log file yet)" : `${p.logs.length} chars · ${p.logRedactionCount} redaction(s)`;
}

interface SectionsProps {
  preview: BugReportPreview;
  flags: Flags;
  onFlags: (change: Partial<Flags>) => void;
  disabled: boolean;
}

function BugReportSections({ preview, flags, onFlags, disabled }: SectionsProps) {
  const { t } = useTranslation();
  const m = preview.mandatory;
  const noLogs = preview.logs === "";
  return (
    <div className="flex flex-col gap-4">
      <div className="rounded-[12px] bg-surface p-3">
        <div className="flex items-center gap-1.5">
          <Icon name="check" size={12} aria-hidden="true" />
          <h3 className="m-0 text-[12px] font-semibold">{t("settings.help.preview.always")}</h3>
        </div>
        <p className="m-0 text-[11px] text-text-tertiary">{t("settings.help.preview.alwaysHint")}</p>
        <dl className="m-0 mt-2 grid grid-cols-[140px_minmax(0,1fr)] gap-x-3 gap-y-1 text-[12px]">
          <PreviewField label={t("settings.help.preview.appVersion")} value={`v${m.appVersion}`} />
          <PreviewField label={t("settings.help.preview.osPlatform")} value={`${m.osPlatform} (${m.osVersion})`} />
        </dl>
      </div>
      <div className="flex flex-col gap-2">
        <div>
          <h3 className="m-0 text-[12px] font-semibold">{t("settings.help.preview.optional")}</h3>
          <p className="m-0 text-[11px] text-text-tertiary">{t("settings.help.preview.optionalHint")}</p>
        </div>
        <OptInRow
          checked={flags.includeSystemInfo}
          onChange={(v) => onFlags({ includeSystemInfo: v })}
          disabled={disabled}
          label={t("settings.help.preview.systemInfo")}
          hint={t("settings.help.preview.systemInfoHint")}
        >
          <div className="text-[11px] text-text-secondary">{systemInfoLine(preview)}</div>
        </OptInRow>
        <OptInRow
          checked={flags.includePrefs}
          onChange={(v) => onFlags({ includePrefs: v })}
          disabled={disabled}
          label={t("settings.help.preview.prefs")}
          hint={t("settings.help.preview.prefsHint")}
        >
          <div className="truncate text-[11px] text-text-secondary">{prefsLine(preview)}</div>
        </OptInRow>
        <OptInRow
          checked={flags.includeLogs && !noLogs}
          onChange={(v) => onFlags({ includeLogs: v })}
          disabled={disabled || noLogs}
          label={t("settings.help.preview.logs")}
          hint={t("settings.help.preview.logsHint")}
        >
          <div className="text-[11px] text-text-secondary">{logsLine(preview)}</div>
          {flags.includeLogs && !noLogs && (
            <pre
              className="m-0 mt-1.5 max-h-[128px] overflow-auto rounded-[6px] bg-surface-2 p-2 text-[10px] leading-relaxed whitespace-pre-wrap break-all text-text-secondary"
              style={{ fontFamily: MONO }}
            >
              {preview.logs}
            </pre>
          )}
        </OptInRow>
      </div>
    </div>
  );
}

function PreviewField({ label, value }: { label: string; value: string }) {
  return (
    <>
      <dt className="text-[11px] text-text-tertiary">{label}</dt>
      <dd className="m-0 min-w-0 truncate text-text">{value}</dd>
    </>
  );
}

interface OptInRowProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled: boolean;
  label: string;
  hint: string;
  children?: ReactNode;
}

function OptInRow({ checked, onChange, disabled, label, hint, children }: OptInRowProps) {
  const labelId = useId();
  const hintId = useId();
  return (
    <label className={`flex gap-3 rounded-[10px] bg-surface p-3 ${disabled ? "opacity-[0.55]" : ""}`}>
      <input
        type="checkbox"
        className={`mt-[2px] h-4 w-4 shrink-0 ${disabled ? "cursor-not-allowed" : "cursor-pointer"}`}
        checked={checked}
        disabled={disabled}
        aria-labelledby={labelId}
        aria-describedby={hintId}
        onChange={(e) => onChange(e.target.checked)}
      />
      <div className="flex min-w-0 flex-1 flex-col">
        <span id={labelId} className="text-[12px] font-medium">
          {label}
        </span>
        <span id={hintId} className="text-[11px] text-text-tertiary">
          {hint}
        </span>
        {children}
      </div>
    </label>
  );
}

function ErrorNotice({ message }: { message: string }) {
  return (
    <div role="alert" className="rounded-[10px] bg-danger-bg px-3 py-2 text-[12px] text-danger">
      {message}
    </div>
  );
}

function OpenedNotice({ url }: { url: string }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2">
      <div className="rounded-[10px] bg-[rgb(48_209_88/0.14)] p-3 text-success">
        <h3 className="m-0 text-[12px] font-semibold">{t("settings.help.preview.openedTitle")}</h3>
        <p className="m-0 text-[11px] text-text-secondary">{t("settings.help.preview.openedHint")}</p>
      </div>
      <p className="m-0 text-[10px] break-all text-text-tertiary" style={{ fontFamily: MONO }}>
        {url}
      </p>
    </div>
  );
}
