// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { ConversionProgress } from "../src/bridge/records";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";

type Store = typeof import("../src/views/notifications/ToastStore");
let fake: FakeBridge;
let store: Store;

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});

// Each test is a fresh page: a new counter and an empty list.
beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  store = await import("../src/views/notifications/ToastStore");
  const { NotificationsOverlay } = await import("../src/views/notifications/NotificationsOverlay");
  fake = installFakeBridge("notifications");
  fake.answer("get_preferences", () => prefsWith(0.9));
  fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
  render(<NotificationsOverlay />);
  // The stack's module loads after the first frame.
  await vi.dynamicImportSettled();
  await flush();
}, 20_000);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
// Two animation frames of the fake clock (16 ms each): a toast's time counts from the second.
const FRAMES = 40;
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const send = (event: string, payload: unknown) => act(() => fake.send(event, payload));
const toasts = () => store.useToastStore.getState().toasts;
const ids = () => toasts().map((t) => t.id);
const drawnIds = () => [...document.querySelectorAll("[data-toast]")].map((el) => el.getAttribute("data-toast"));

function progress(over: Partial<ConversionProgress>): ConversionProgress {
  return { jobId: "j", completed: 0, total: 3, currentName: "", phase: "started", message: null, deltaBytes: null, ...over };
}

describe("simple toasts", { timeout: 20_000 }, () => {
  it("get their own ids and each leaves 5200 ms after it was first drawn", async () => {
    send("dock-notify", { kind: "info", title: "Same" });
    await wait(1000);
    send("dock-notify", { kind: "info", title: "Same" });
    expect(ids()).toEqual(["simple-1", "simple-2"]);
    await wait(4200);
    expect(ids()).toEqual(["simple-1", "simple-2"]);
    await wait(FRAMES);
    expect(ids()).toEqual(["simple-2"]);
    await wait(1000);
    expect(ids()).toEqual([]);
  });

  describe("on a page whose frames are held back", () => {
    let frames: FrameRequestCallback[];
    beforeEach(() => {
      frames = [];
      vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => frames.push(run));
      vi.stubGlobal("cancelAnimationFrame", () => {});
    });
    afterEach(() => {
      vi.unstubAllGlobals();
    });

    it("count their time from the frame that first shows them", async () => {
      send("dock-notify", { kind: "info", title: "Late" });
      await wait(8000);
      expect(ids()).toEqual(["simple-1"]);
      // The frame the toast is in, then the next one.
      act(() => frames.shift()!(0));
      act(() => frames.shift()!(0));
      await wait(5199);
      expect(ids()).toEqual(["simple-1"]);
      await wait(1);
      expect(ids()).toEqual([]);
    });

    it("that draws none at all still let them go, 10 s late", async () => {
      send("dock-notify", { kind: "info", title: "Unseen" });
      await wait(10_000 + 5199);
      expect(ids()).toEqual(["simple-1"]);
      await wait(1);
      expect(ids()).toEqual([]);
    });
  });

  it.each([
    ["a message", "Saved", "All done", ["Saved", "All done"]],
    ["an empty message", "Saved", "", ["Saved"]],
    ["no message", "Saved", undefined, ["Saved"]],
    ["markup, as text", "<b>x</b><img src=x onerror=alert(1)>", "<script>1</script>", ["<b>x</b><img src=x onerror=alert(1)>", "<script>1</script>"]],
  ])("with %s show exactly their texts", async (_, title, message, lines) => {
    send("dock-notify", { kind: "warn", title, message });
    const toast = document.querySelector('[data-toast="simple-1"]')!;
    const texts = [...toast.querySelectorAll("[data-line]")].map((el) => el.textContent);
    expect(texts).toEqual(lines);
    expect(toast.querySelector("b, img, script")).toBeNull();
    expect(toast.querySelector("[data-badge]")?.getAttribute("data-badge")).toBe("warn");
  });

  it("that come before the stack has loaded show once it has", async () => {
    cleanup();
    vi.resetModules();
    store = await import("../src/views/notifications/ToastStore");
    const { NotificationsOverlay } = await import("../src/views/notifications/NotificationsOverlay");
    render(<NotificationsOverlay />);
    send("dock-notify", { kind: "info", title: "Early" });
    expect(drawnIds()).toEqual([]);
    await vi.dynamicImportSettled();
    await flush();
    expect(drawnIds()).toEqual(["simple-1"]);
    expect(fake.windowOps.at(-1)).toBe("setIgnoreCursorEvents:false");
  });

  it("are drawn newest on top and the dismiss button removes one at once", async () => {
    send("dock-notify", { kind: "info", title: "one" });
    send("dock-notify", { kind: "error", title: "two" });
    expect(drawnIds()).toEqual(["simple-2", "simple-1"]);
    fireEvent.click(screen.getAllByRole("button", { name: "Dismiss" })[0]);
    expect(ids()).toEqual(["simple-1"]);
    await wait(5200 + FRAMES);
    expect(ids()).toEqual([]);
  });
});

describe("progress toasts", { timeout: 20_000 }, () => {
  it("update in place, so later toasts stay above the job", async () => {
    send("conversion-progress", progress({ phase: "started" }));
    send("dock-notify", { kind: "info", title: "later" });
    send("conversion-progress", progress({ phase: "progress", completed: 1, currentName: "a.png" }));
    expect(ids()).toEqual(["progress-j", "simple-1"]);
    expect(drawnIds()).toEqual(["simple-1", "progress-j"]);
    const job = toasts()[0];
    expect(job).toMatchObject({ title: "Converting 1 of 3", currentName: "a.png", done: false, kind: "info" });
    expect(document.querySelector('[data-toast="progress-j"]')?.textContent).toContain("a.png");
  });

  it("stay while the job runs and leave 4500 ms after its end was drawn", async () => {
    send("conversion-progress", progress({ phase: "started" }));
    await wait(60_000);
    expect(ids()).toEqual(["progress-j"]);
    send("conversion-progress", progress({ phase: "done", completed: 3 }));
    await wait(4500);
    expect(ids()).toEqual(["progress-j"]);
    await wait(FRAMES);
    expect(ids()).toEqual([]);
  });

  it("of an unknown job's end appear finished and leave after 4500 ms", async () => {
    send("conversion-progress", progress({ jobId: "gone", phase: "done", completed: 3 }));
    expect(toasts()).toMatchObject([{ id: "progress-gone", done: true, title: "Converted 3 items" }]);
    await wait(4500 + FRAMES);
    expect(ids()).toEqual([]);
  });

  it("run again on progress after the end; the end's timer still removes them", async () => {
    send("conversion-progress", progress({ phase: "done", completed: 3 }));
    await wait(1000);
    send("conversion-progress", progress({ phase: "progress", completed: 2 }));
    expect(toasts()[0]).toMatchObject({ done: false, title: "Converting 2 of 3" });
    await wait(3500 + FRAMES);
    expect(ids()).toEqual([]);
  });

  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [5, 3, 100],
    [3, 0, 100],
  ])("completed %i of %i fills %i %%", async (completed, total, fill) => {
    expect(store.progressFill(completed, total)).toBe(fill);
    send("conversion-progress", progress({ phase: "progress", completed, total }));
    expect(toasts()[0].title).toBe(`Converting ${completed} of ${total}`);
    await wait(50);
    expect(document.querySelector<HTMLElement>("[data-fill]")?.style.width).toBe(`${fill}%`);
  });

  it.each([
    ["error", 1, "x.png", -5000, "Conversion failed", "error"],
    ["error", 4, "", null, "Conversion failed", "error"],
    ["done", 1, "", null, "Converted item", "info"],
    ["done", 1, "photo.png", 0, "Converted photo.png", "info"],
    ["done", 1, "", -1536, "Converted item (-1.5 KB)", "info"],
    ["done", 1, "", 4096, "Converted item", "info"],
    ["done", 3, "", -300, "Converted 3 items (-300 B)", "info"],
    ["done", 3, "", -2_097_152, "Converted 3 items (-2.0 MB)", "info"],
    ["done", 2, "", null, "Converted 2 items", "info"],
  ] as const)("a %s job of %i items (%j, delta %j) reads %j", async (phase, total, currentName, deltaBytes, title, kind) => {
    send("conversion-progress", progress({ phase, total, completed: total, currentName, deltaBytes, message: "not shown" }));
    expect(toasts()[0]).toMatchObject({ title, kind, done: true });
    const drawn = document.querySelector('[data-toast="progress-j"]')!;
    expect(drawn.textContent).toBe(title);
    expect(drawn.querySelector("[data-badge]")?.getAttribute("data-badge")).toBe(kind);
  });
});

describe("formatSignedSize", () => {
  it.each([
    [0, "0 B"],
    [-300, "-300 B"],
    [1023, "1023 B"],
    [-1023, "-1023 B"],
    [-1024, "-1.0 KB"],
    [-1536, "-1.5 KB"],
    [1536, "1.5 KB"],
    [-1_048_575, "-1024.0 KB"],
    [-1_048_576, "-1.0 MB"],
    [-2_097_152, "-2.0 MB"],
  ])("%i reads %j", (v, text) => {
    expect(store.formatSignedSize(v)).toBe(text);
  });
});

describe("click-through", { timeout: 20_000 }, () => {
  const ignoreCalls = () => fake.windowOps.filter((op) => op.startsWith("setIgnoreCursorEvents"));

  it("follows the toast count: 0, 1, then 0 again by timer and by dismiss", async () => {
    expect(ignoreCalls()).toEqual(["setIgnoreCursorEvents:true"]);
    send("dock-notify", { kind: "info", title: "a" });
    await flush();
    expect(ignoreCalls()).toEqual(["setIgnoreCursorEvents:true", "setIgnoreCursorEvents:false"]);
    await wait(5200 + FRAMES);
    expect(ignoreCalls()).toEqual(["setIgnoreCursorEvents:true", "setIgnoreCursorEvents:false", "setIgnoreCursorEvents:true"]);
    send("dock-notify", { kind: "info", title: "b" });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    await flush();
    expect(ignoreCalls().slice(3)).toEqual(["setIgnoreCursorEvents:false", "setIgnoreCursorEvents:true"]);
  });

  it("a failed window operation is only logged", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.bridge.window.setIgnoreCursorEvents = () => Promise.reject(new Error("denied"));
    send("dock-notify", { kind: "info", title: "a" });
    await flush();
    expect(ids()).toEqual(["simple-1"]);
    expect(logged).toHaveBeenCalled();
    logged.mockRestore();
  });
});
