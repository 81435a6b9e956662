// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { NotificationEntry } from "../src/bridge/records";
import { notificationHistoryStore } from "../src/stores/notificationHistory";
import { SettingsView } from "../src/views/settings/SettingsView";
import { ageText } from "../src/views/settings/tabs/NotificationHistory";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { SLOW, flush, settingsPageHooks } from "./support/pageTest";
import { prefsWith } from "./support/preferences";

let fake: FakeBridge;
const NOW = Date.UTC(2026, 0, 10, 12, 0, 0);

settingsPageHooks(() => {
  vi.setSystemTime(NOW);
  notificationHistoryStore.setState({ items: [] });
});

const entry = (n: number, change: Partial<NotificationEntry> = {}): NotificationEntry => ({
  id: `n${n}`,
  kind: "info",
  title: `Title ${n}`,
  message: `Message ${n}`,
  at: NOW - n * 1000,
  ...change,
});

/** The settings view on its General tab; `history` answers get_notification_history unless it is left out. */
async function mount(history?: () => unknown, holdListens = false) {
  fake = installFakeBridge("other");
  if (holdListens) fake.holdListens();
  fake.answer("get_preferences", () => prefsWith(0.9));
  fake.answer("get_app_info", () => ({ version: "1.0.0", platform: "linux" }));
  fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
  fake.answer("start_activation", () => null);
  fake.answer("can_undo", () => false);
  if (history) fake.answer("get_notification_history", history);
  render(<SettingsView />);
  await flush();
}

const historyList = () => screen.queryByRole("list", { name: "Notifications" });
const entries = () => within(historyList()!).getAllByRole("listitem");
const titles = () => (historyList() ? entries().map((li) => li.querySelector(".font-medium")?.textContent) : []);
const add = (e: NotificationEntry) => act(() => fake.send("notification-added", e));

describe("age text", () => {
  it.each([
    { d: -5_000, text: "1s" },
    { d: 0, text: "1s" },
    { d: 1_499, text: "1s" },
    { d: 1_500, text: "2s" },
    { d: 59_499, text: "59s" },
    { d: 59_500, text: "1m" },
    { d: 90_000, text: "2m" },
    { d: (59 * 60 + 29) * 1000, text: "59m" },
    { d: (59 * 60 + 30) * 1000, text: "1h" },
    { d: (23 * 60 + 29) * 60_000, text: "23h" },
    { d: (23 * 60 + 30) * 60_000, text: "1d" },
    { d: 36 * 3_600_000, text: "2d" },
  ])("$d ms ago is $text", ({ d, text }) => {
    expect(ageText(NOW, NOW - d)).toBe(text);
  });
});

describe("the history section", SLOW, () => {
  it("shows the core's list newest first, with its age moving on only every 30 seconds", async () => {
    await mount(() => [entry(2, { at: NOW - 20_000 }), entry(3, { at: NOW - 100_000, kind: "error" })]);
    expect(titles()).toEqual(["Title 2", "Title 3"]);
    const age = () => entries()[0].lastElementChild?.textContent;
    expect(age()).toBe("20s");
    await act(() => vi.advanceTimersByTimeAsync(29_000));
    expect(age()).toBe("20s");
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(age()).toBe("50s");
    add(entry(0, { at: Date.now() + 1_000 }));
    expect(titles()).toEqual(["Title 0", "Title 2", "Title 3"]);
    expect(entries()[0].lastElementChild?.textContent).toBe("1s");
  });

  it("stops its clock while the window is hidden and catches up when it shows again", async () => {
    let state: DocumentVisibilityState = "visible";
    const visibility = vi.spyOn(document, "visibilityState", "get").mockImplementation(() => state);
    const turn = (to: DocumentVisibilityState) =>
      act(() => {
        state = to;
        document.dispatchEvent(new Event("visibilitychange"));
      });
    try {
      await mount(() => [entry(2, { at: NOW - 20_000 })]);
      const age = () => entries()[0].lastElementChild?.textContent;
      await turn("hidden");
      await act(() => vi.advanceTimersByTimeAsync(90_000));
      expect(age()).toBe("20s");
      await turn("visible");
      expect(age()).toBe("2m");
      await act(() => vi.advanceTimersByTimeAsync(30_000));
      expect(age()).toBe("2m");
      await act(() => vi.advanceTimersByTimeAsync(30_000));
      expect(age()).toBe("3m");
    } finally {
      visibility.mockRestore();
    }
  });

  it("is a note without a Clear button while empty, also when the core's history fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mount(() => Promise.reject("no file"));
    expect(screen.getByText("Nothing yet. Actions like conversions and file errors will appear here.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Clear history" })).toBeNull();
    add(entry(1));
    expect(titles()).toEqual(["Title 1"]);
  });

  it("a repeated id changes nothing; the 81st entry pushes the oldest out", async () => {
    await mount(() => Array.from({ length: 80 }, (_, i) => entry(i + 1)));
    expect(entries()).toHaveLength(80);
    add(entry(5, { title: "again" }));
    expect(entries()).toHaveLength(80);
    expect(titles()).not.toContain("again");
    add(entry(0));
    expect(entries()).toHaveLength(80);
    expect(titles()[0]).toBe("Title 0");
    expect(titles()).not.toContain("Title 80");
  });

  it.each([
    { message: undefined, lines: 1 },
    { message: null, lines: 1 },
    { message: "", lines: 1 },
    { message: "Saved as PNG", lines: 2 },
  ])("an entry with message $message shows $lines line(s)", async ({ message, lines }) => {
    await mount(() => [entry(1, { message })]);
    const text = entries()[0].querySelector(".min-w-0");
    expect(text?.children).toHaveLength(lines);
  });

  it("shows markup in a title as text and runs none of it", async () => {
    const ran = vi.fn();
    (window as unknown as { __ran: () => void }).__ran = ran;
    const title = '<img src=x onerror="window.__ran()">';
    await mount(() => [entry(1, { title, message: "<b>bold</b>" })]);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText("<b>bold</b>")).toBeTruthy();
    expect(historyList()!.querySelector("img, b")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(ran).not.toHaveBeenCalled();
  });
});

describe("clear history", SLOW, () => {
  it.each([
    { outcome: "succeeds", reply: () => null, left: [] as string[], logged: false },
    { outcome: "fails", reply: () => Promise.reject("read-only"), left: ["Title 1", "Title 2"], logged: true },
  ])("empties the list only when the core's clear $outcome", async ({ reply, left, logged }) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await mount(() => [entry(1), entry(2)]);
    fake.answer("clear_notification_history", reply);
    fireEvent.click(screen.getByRole("button", { name: "Clear history" }));
    await flush();
    expect(fake.callsOf("clear_notification_history")).toHaveLength(1);
    expect(titles()).toEqual(left);
    expect(errors.mock.calls.some((c) => String(c[0]).includes("clear_notification_history"))).toBe(logged);
  });
});

describe("merging the core's answer", () => {
  it.each([
    ["an empty answer to an empty list", [], [], false],
    ["an empty answer", [1, 2], [], false],
    ["an answer of entries held already", [1, 2, 3], [3, 1], false],
    ["an answer with an entry that is new", [1, 3], [2], true],
    ["an answer that reorders what is held", [2, 1], [], true],
  ])("%s", (_, held, reply, changes) => {
    const heldEntries = held.map((n) => entry(n));
    notificationHistoryStore.setState({ items: heldEntries });
    const heard = vi.fn();
    const stop = notificationHistoryStore.subscribe(heard);
    notificationHistoryStore.getState().merge(reply.map((n) => entry(n)));
    stop();
    expect(heard).toHaveBeenCalledTimes(changes ? 1 : 0);
    expect(notificationHistoryStore.getState().items === heldEntries).toBe(!changes);
    expect(notificationHistoryStore.getState().items.map((e) => e.id)).toEqual([...new Set([...held, ...reply])].sort((a, b) => a - b).map((n) => `n${n}`));
  });
});

describe("the loader", SLOW, () => {
  it("listens before it asks, and merges entries heard meanwhile with the answer, by id, newest first", async () => {
    await mount(undefined, true);
    expect(fake.callsOf("get_notification_history")).toHaveLength(0);
    act(() => fake.releaseListens());
    await flush();
    expect(fake.listenerCount("notification-added")).toBe(1);
    const asked = fake.callsOf("get_notification_history");
    expect(asked).toHaveLength(1);
    // Two entries arrive while the answer is on its way; one of them is in the answer too.
    add(entry(0));
    add(entry(2));
    await act(async () => asked[0].resolve([entry(1), entry(2), entry(3)]));
    await flush();
    expect(titles()).toEqual(["Title 0", "Title 1", "Title 2", "Title 3"]);
  });

  it("keeps the merge to 80 entries and mounts once per view", async () => {
    await mount(() => Array.from({ length: 85 }, (_, i) => entry(i + 1)));
    add(entry(0));
    expect(entries()).toHaveLength(80);
    expect(titles()[0]).toBe("Title 0");
    expect(fake.callsOf("get_notification_history")).toHaveLength(1);
    // Switching tabs and back neither asks again nor loses entries.
    fireEvent.click(screen.getByRole("tab", { name: "Dock" }));
    add(entry(-1, { at: NOW + 1 }));
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    await flush();
    expect(titles()[0]).toBe("Title -1");
    expect(fake.callsOf("get_notification_history")).toHaveLength(1);
  });

  it("stops listening and drops a pending answer once removed", async () => {
    await mount();
    const asked = fake.callsOf("get_notification_history");
    cleanup();
    await flush();
    expect(fake.listenerCount("notification-added")).toBe(0);
    await act(async () => asked[0].resolve([entry(1)]));
    expect(notificationHistoryStore.getState().items).toEqual([]);
  });
});
