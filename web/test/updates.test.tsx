// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Preferences, UpdateCheckResult, UpdatesSettings } from "../src/bridge/records";
import { appInfoStore } from "../src/stores/appInfo";
import { preferencesStore, usePreferences } from "../src/stores/preferences";
import { SettingsView } from "../src/views/settings/SettingsView";
import { CHECK_INTERVAL_MS, FIRST_CHECK_DELAY_MS } from "../src/views/settings/updates/schedule";
import { UpdatesSection } from "../src/views/settings/updates/UpdatesSection";
import { useBackgroundUpdateCheck } from "../src/views/settings/updates/useBackgroundUpdateCheck";
import { type CheckResult, type Updater, useUpdater } from "../src/views/settings/updates/useUpdater";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";
import { flush, settingsPageHooks, SLOW } from "./support/pageTest";

let fake: FakeBridge;

settingsPageHooks(() => {
  appInfoStore.setState({ appInfo: undefined });
  fake = installFakeBridge("main");
  fake.answer("update_preferences", () => null);
});

const HOUR = 60 * 60 * 1000;

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function withUpdates(updates: UpdatesSettings | undefined): Preferences {
  const base = prefsWith(0.94);
  if (updates === undefined) {
    const { updates: _dropped, ...rest } = base;
    return rest;
  }
  return { ...base, updates };
}

const offer = (version: string | null, available = true): UpdateCheckResult => ({
  available,
  version,
  date: available ? "2025-03-01 12:00:00 +00:00" : null,
  notes: available ? "New dock" : null,
});

const checks = () => fake.callsOf("check_for_update").length;
const toasts = () => fake.emitted.filter((e) => e.event === "dock-notify").map((e) => e.payload);
const written = () => fake.callsOf("update_preferences").map((c) => (c.args as { prefs: Preferences }).prefs);
const button = (name: string) => screen.getByRole("button", { name });
const maybeButton = (name: string) => screen.queryByRole("button", { name });

// The updater's state for the tests, and its operations.
let live: Updater;
function UpdaterProbe() {
  live = useUpdater();
  return null;
}
function BackgroundProbe() {
  useBackgroundUpdateCheck();
  return null;
}
/** The section as the account view draws it: over the store's record, writing through it. */
function Section() {
  const { prefs, update } = usePreferences();
  if (prefs === undefined) return null;
  return <UpdatesSection prefs={prefs} update={(groups) => void update({ ...prefs, ...groups }).catch(() => {})} />;
}

function hold(prefs: Preferences | undefined) {
  act(() => preferencesStore.setState({ prefs }));
}

const BOTH_HOOKS = [
  { hook: "background", Probe: BackgroundProbe },
  { hook: "section", Probe: UpdaterProbe },
];

describe("automatic checks", SLOW, () => {
  it.each(BOTH_HOOKS)("$hook: 60 s after mount, then every 4 hours from the mount", async ({ Probe }) => {
    hold(withUpdates({ enabled: true, channel: "stable", skippedVersions: [] }));
    fake.answer("check_for_update", () => offer(null, false));
    render(<Probe />);
    await advance(FIRST_CHECK_DELAY_MS - 1);
    expect(checks()).toBe(0);
    await advance(1);
    expect(checks()).toBe(1);
    await advance(CHECK_INTERVAL_MS - FIRST_CHECK_DELAY_MS - 1);
    expect(checks()).toBe(1);
    await advance(1);
    expect(checks()).toBe(2);
    await advance(CHECK_INTERVAL_MS);
    expect(checks()).toBe(3);
    expect(CHECK_INTERVAL_MS).toBe(4 * HOUR);
  });

  it.each(BOTH_HOOKS)("$hook: turning checks off cancels both timers; on again waits 60 s anew", async ({ Probe }) => {
    hold(withUpdates({ enabled: true, channel: "stable", skippedVersions: [] }));
    fake.answer("check_for_update", () => offer(null, false));
    render(<Probe />);
    await advance(30_000);
    hold(withUpdates({ enabled: false, channel: "stable", skippedVersions: [] }));
    await advance(5 * CHECK_INTERVAL_MS);
    expect(checks()).toBe(0);
    hold(withUpdates({ enabled: true, channel: "stable", skippedVersions: [] }));
    await advance(FIRST_CHECK_DELAY_MS - 1);
    expect(checks()).toBe(0);
    await advance(1);
    expect(checks()).toBe(1);
    // The interval counts from the switch, not from the first check.
    await advance(CHECK_INTERVAL_MS - FIRST_CHECK_DELAY_MS);
    expect(checks()).toBe(2);
  });

  it.each(BOTH_HOOKS)("$hook: unmounting cancels both timers, and a channel change restarts neither", async ({ Probe }) => {
    hold(withUpdates({ enabled: true, channel: "stable", skippedVersions: [] }));
    fake.answer("check_for_update", () => offer(null, false));
    const view = render(<Probe />);
    await advance(50_000);
    hold(withUpdates({ enabled: true, channel: "beta", skippedVersions: [] }));
    await advance(10_000);
    expect(checks()).toBe(1);
    view.unmount();
    await advance(5 * CHECK_INTERVAL_MS);
    expect(checks()).toBe(1);
  });

  it("without preferences the background hook counts as on and the section as off", async () => {
    fake.answer("check_for_update", () => offer(null, false));
    render(<UpdaterProbe />);
    await advance(2 * CHECK_INTERVAL_MS);
    expect(checks()).toBe(0);
    cleanup();
    render(<BackgroundProbe />);
    await advance(FIRST_CHECK_DELAY_MS);
    expect(checks()).toBe(1);
  });

  it("a missing updates group means checks are on", async () => {
    hold(withUpdates(undefined));
    fake.answer("check_for_update", () => offer(null, false));
    render(<UpdaterProbe />);
    await advance(FIRST_CHECK_DELAY_MS);
    expect(checks()).toBe(1);
  });

  it("the settings page runs the background check and a timed section check shows no toast", async () => {
    const prefs = withUpdates({ enabled: true, channel: "stable", skippedVersions: [] });
    fake.answer("get_preferences", () => structuredClone(prefs));
    fake.answer("get_app_info", () => ({ version: "0.3.1", platform: "linux" }));
    fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
    fake.answer("start_activation", () => null);
    fake.answer("can_undo", () => false);
    fake.answer("check_for_update", () => offer(null, false));
    render(<SettingsView />);
    await flush();
    fireEvent.click(button("Account"));
    await flush();
    // The header and the section's first row.
    expect(screen.getAllByText("v0.3.1")).toHaveLength(2);
    await advance(FIRST_CHECK_DELAY_MS);
    // One check each from the page-wide hook and from the section.
    expect(checks()).toBe(2);
    expect(toasts()).toEqual([]);
    expect(screen.getByText("You’re on the latest version.")).toBeTruthy();
  });
});

describe("the background check", SLOW, () => {
  it("announces each newly offered version once, and nothing skipped, refused or absent", async () => {
    hold(withUpdates({ enabled: true, channel: "stable", skippedVersions: ["2.0.0"] }));
    const replies: (UpdateCheckResult | Error | null)[] = [
      offer("1.1.0"),
      offer("1.1.0"),
      offer("2.0.0"),
      new Error("updater check: down"),
      offer(null),
      offer("", true),
      offer("1.2.0", false),
      null,
      offer("1.2.0"),
      offer("1.1.0"),
    ];
    fake.answer("check_for_update", () => {
      const next = replies.shift();
      if (next instanceof Error) throw next;
      return next;
    });
    render(<BackgroundProbe />);
    await advance(FIRST_CHECK_DELAY_MS);
    for (let i = 1; i < 10; i++) await advance(CHECK_INTERVAL_MS);
    expect(checks()).toBe(10);
    expect(toasts()).toEqual([
      { kind: "info", title: "Update available", message: "1.1.0" },
      { kind: "info", title: "Update available", message: "1.2.0" },
      // Only the last announced version is held back, so an older one comes again.
      { kind: "info", title: "Update available", message: "1.1.0" },
    ]);
  });
});

describe("the check of the section", SLOW, () => {
  it("a check under way answers alreadyInflight and calls nothing", async () => {
    hold(withUpdates({ enabled: true, channel: "stable", skippedVersions: [] }));
    render(<UpdaterProbe />);
    let first!: Promise<CheckResult>;
    act(() => {
      first = live.checkNow();
    });
    expect(live.status).toBe("checking");
    // Not awaited inside act: without the guard this call would never be answered.
    let second: CheckResult | undefined;
    act(() => void live.checkNow().then((result) => (second = result)));
    await flush();
    expect(second).toEqual({ kind: "alreadyInflight" });
    // A timed check meets the same guard.
    await advance(FIRST_CHECK_DELAY_MS);
    expect(checks()).toBe(1);
    await act(async () => fake.callsOf("check_for_update")[0].resolve(offer("1.1.0")));
    expect(await first).toEqual({ kind: "available", version: "1.1.0" });
    expect(live.update).toEqual({ version: "1.1.0", date: "2025-03-01 12:00:00 +00:00", notes: "New dock" });

    fake.answer("check_for_update", () => {
      throw new Error("updater check: boom");
    });
    let third!: CheckResult;
    await act(async () => {
      third = await live.checkNow();
    });
    expect(third).toEqual({ kind: "error", message: "updater check: boom" });
    expect(live.status).toBe("error");
    expect(live.error).toBe("updater check: boom");
    // The earlier offer is kept, not shown.
    expect(live.update?.version).toBe("1.1.0");
    expect(checks()).toBe(2);
  });

  // `atSkip`: the list as another window left it between the offer and the skip.
  it.each([
    { stored: [], atSkip: undefined, offered: "1.1.0", want: ["1.1.0"] },
    { stored: ["1.0.0", "0.9.0", "1.0.0"], atSkip: undefined, offered: "1.1.0", want: ["1.0.0", "0.9.0", "1.1.0"] },
    { stored: ["0.9.0"], atSkip: ["0.9.0", "1.1.0", "0.9.0", "1.1.0"], offered: "1.1.0", want: ["0.9.0", "1.1.0"] },
  ])("skip of $offered over $stored writes $want, and the next offer of it is skipped", async ({ stored, atSkip, offered, want }) => {
    hold(withUpdates({ enabled: false, channel: "beta", skippedVersions: stored }));
    fake.answer("check_for_update", () => offer(offered));
    render(<UpdaterProbe />);
    await act(async () => void (await live.checkNow()));
    expect(live.status).toBe("available");
    if (atSkip) hold(withUpdates({ enabled: false, channel: "beta", skippedVersions: atSkip }));
    act(() => live.skip());
    expect(live.status).toBe("uptoDate");
    expect(live.update).toBeUndefined();
    await flush();
    expect(written()).toEqual([withUpdates({ enabled: false, channel: "beta", skippedVersions: want })]);
    let again!: CheckResult;
    await act(async () => {
      again = await live.checkNow();
    });
    expect(again).toEqual({ kind: "skipped", version: offered });
    expect(live.update).toBeUndefined();
    // Skipping with nothing offered writes nothing more.
    act(() => live.skip());
    expect(written()).toHaveLength(1);
  });

  it("progress follows every event, whatever the status", async () => {
    render(<UpdaterProbe />);
    await flush();
    act(() => fake.send("update-download-progress", { downloaded: 7, total: 0 }));
    expect(live.progress).toEqual({ downloaded: 7, total: 0 });
    act(() => fake.send("update-download-progress", { downloaded: 9, total: 20 }));
    expect(live.progress).toEqual({ downloaded: 9, total: 20 });
    expect(live.status).toBe("idle");
  });
});

describe("the Updates section", SLOW, () => {
  async function mountSection(updates: UpdatesSettings | null = { enabled: false, channel: "stable", skippedVersions: ["0.9.0"] }) {
    const prefs = withUpdates(updates ?? undefined);
    fake.answer("get_preferences", () => structuredClone(prefs));
    hold(prefs);
    render(<Section />);
    await flush();
  }
  const hint = (text: string) => screen.queryByText(text);

  it.each([
    { info: undefined, shown: "v0.0.0" },
    { info: { version: "0.3.1", platform: "linux" }, shown: "v0.3.1" },
  ])("shows the running version as $shown", async ({ info, shown }) => {
    if (info) appInfoStore.setState({ appInfo: info });
    await mountSection();
    expect(screen.getByText(shown)).toBeTruthy();
  });

  it.each([
    {
      result: "nothing offered",
      reply: () => offer(null, false),
      hint: "You’re on the latest version.",
      offered: false,
      toast: { kind: "info", title: "You’re on the latest version" },
    },
    {
      result: "available without a version",
      reply: () => offer(null),
      hint: "You’re on the latest version.",
      offered: false,
      toast: { kind: "info", title: "You’re on the latest version" },
    },
    {
      result: "a skipped version",
      reply: () => offer("0.9.0"),
      hint: "You’re on the latest version.",
      offered: false,
      toast: { kind: "info", title: "You’re on the latest version" },
    },
    {
      result: "a new version",
      reply: () => offer("1.1.0-beta.2"),
      hint: "Update available: 1.1.0-beta.2",
      offered: true,
      toast: { kind: "info", title: "Update available", message: "1.1.0-beta.2" },
    },
    {
      result: "a refused check",
      reply: () => {
        throw new Error("updater check: Could not fetch a valid release JSON from the remote");
      },
      hint: "updater check: Could not fetch a valid release JSON from the remote",
      offered: false,
      toast: { kind: "error", title: "Couldn’t check for updates", message: "updater check: Could not fetch a valid release JSON from the remote" },
    },
  ])("Check now with $result: hint, buttons and toast", async ({ reply, hint: shown, offered, toast }) => {
    await mountSection();
    let answer!: (value: unknown) => void;
    fake.answer("check_for_update", () => new Promise((resolve) => (answer = resolve)).then(reply));
    fireEvent.click(button("Check now"));
    await flush();
    const waiting = button("Checking…");
    expect((waiting as HTMLButtonElement).disabled).toBe(true);
    expect(waiting.getAttribute("aria-busy")).toBe("true");
    expect(screen.getAllByText("Checking…")).toHaveLength(2);
    await act(async () => answer(null));
    await flush();
    expect(hint(shown)).toBeTruthy();
    expect(maybeButton("Install") !== null).toBe(offered);
    expect(maybeButton("Skip this version") !== null).toBe(offered);
    expect(maybeButton("Check now") !== null).toBe(!offered);
    expect(toasts()).toEqual([toast]);
  });

  it("a refused check after an offer hides Install and Skip until a check offers again", async () => {
    await mountSection();
    const replies: (() => unknown)[] = [
      () => offer("1.1.0"),
      () => {
        throw new Error("updater check: down");
      },
    ];
    fake.answer("check_for_update", () => replies.shift()!());
    fireEvent.click(button("Check now"));
    await flush();
    // Only a timed check can run while the buttons are Install and Skip.
    expect(maybeButton("Check now")).toBeNull();
    hold(withUpdates({ enabled: true, channel: "stable", skippedVersions: [] }));
    await advance(FIRST_CHECK_DELAY_MS);
    expect(hint("updater check: down")).toBeTruthy();
    expect(maybeButton("Install")).toBeNull();
    expect(maybeButton("Check now")).toBeTruthy();
    // Timed checks show no toast: only the click's.
    expect(toasts()).toEqual([{ kind: "info", title: "Update available", message: "1.1.0" }]);
  });

  it("Install shows the download's percentage, and a refusal as the hint", async () => {
    await mountSection();
    fake.answer("check_for_update", () => offer("1.1.0"));
    fireEvent.click(button("Check now"));
    await flush();
    fireEvent.click(button("Install"));
    await flush();
    expect(fake.callsOf("install_pending_update")).toHaveLength(1);
    // No size known yet: no hint, the button loading.
    const loading = button("Check now") as HTMLButtonElement;
    expect(loading.disabled).toBe(true);
    expect(loading.getAttribute("aria-busy")).toBe("true");
    expect(screen.queryByText(/%$/)).toBeNull();
    expect(hint("Update available: 1.1.0")).toBeNull();
    for (const [downloaded, total, shown] of [
      [500, 1000, "50%"],
      [1, 200, "1%"],
      [1, 3, "33%"],
      [2, 3, "67%"],
      [1000, 1000, "100%"],
    ] as const) {
      act(() => fake.send("update-download-progress", { downloaded, total }));
      expect(hint(shown)).toBeTruthy();
    }
    act(() => fake.send("update-download-progress", { downloaded: 10, total: 0 }));
    expect(screen.queryByText(/%$/)).toBeNull();

    await act(async () => fake.callsOf("install_pending_update")[0].reject(new Error("no pending update; call check_for_update first")));
    await flush();
    expect(hint("no pending update; call check_for_update first")).toBeTruthy();
    expect(maybeButton("Install")).toBeNull();
    expect((button("Check now") as HTMLButtonElement).disabled).toBe(false);
    // Only the check's toast: the install reports through the hint.
    expect(toasts()).toHaveLength(1);
  });

  it("Skip this version writes the list and shows the latest-version hint", async () => {
    await mountSection({ enabled: true, channel: "stable", skippedVersions: ["0.9.0", "0.9.0"] });
    fake.answer("check_for_update", () => offer("1.1.0"));
    fireEvent.click(button("Check now"));
    await flush();
    fireEvent.click(button("Skip this version"));
    await flush();
    expect(written().map((p) => p.updates)).toEqual([{ enabled: true, channel: "stable", skippedVersions: ["0.9.0", "1.1.0"] }]);
    expect(hint("You’re on the latest version.")).toBeTruthy();
    expect(maybeButton("Check now")).toBeTruthy();
  });

  it.each([
    { control: "Check automatically", start: { enabled: false, channel: "beta" }, changed: { enabled: true } },
    { control: "Check automatically", start: { enabled: true, channel: "stable" }, changed: { enabled: false } },
    { control: "Beta channel", start: { enabled: true, channel: "stable" }, changed: { channel: "beta" } },
    { control: "Beta channel", start: { enabled: false, channel: "beta" }, changed: { channel: "stable" } },
  ] satisfies { control: string; start: UpdatesSettings; changed: UpdatesSettings }[])("$control from $start writes $changed over the whole group", async ({ control, start, changed }) => {
    const updates = { ...start, skippedVersions: ["0.9.0"] };
    await mountSection(updates);
    const toggle = screen.getByRole("switch", { name: control });
    const on = control === "Beta channel" ? start.channel === "beta" : start.enabled;
    expect(toggle.getAttribute("aria-checked")).toBe(String(on));
    fireEvent.click(toggle);
    await flush();
    expect(written()).toEqual([withUpdates({ ...updates, ...changed })]);
    expect(screen.getByRole("switch", { name: control }).getAttribute("aria-checked")).toBe(String(!on));
  });

  it("a record without the updates group shows the defaults and writes them whole", async () => {
    await mountSection(null);
    expect(screen.getByRole("switch", { name: "Check automatically" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("switch", { name: "Beta channel" }).getAttribute("aria-checked")).toBe("false");
    fireEvent.click(screen.getByRole("switch", { name: "Beta channel" }));
    await flush();
    expect(written().map((p) => p.updates)).toEqual([{ enabled: true, channel: "beta", skippedVersions: [] }]);
  });

  it("a check that ends after the section has gone shows no toast", async () => {
    await mountSection();
    fake.answer("check_for_update", () => new Promise(() => {}));
    fireEvent.click(button("Check now"));
    await flush();
    cleanup();
    await act(async () => fake.callsOf("check_for_update")[0].resolve(offer("1.1.0")));
    await flush();
    expect(toasts()).toEqual([]);
  });
});
