// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setupTranslations } from "../src/i18n";
import { appInfoStore } from "../src/stores/appInfo";
import { SettingsView } from "../src/views/settings/SettingsView";
import { SHOW_FALLBACK_MS } from "../src/views/settings/useShowOnFirstPaint";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";

let fake: FakeBridge;
let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;

beforeAll(() => {
  setupTranslations();
});
beforeEach(() => {
  vi.useFakeTimers();
  frames = new Map();
  nextFrame = 1;
  // Frames run only when the test says so, as in a window that is not yet mapped.
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    frames.set(nextFrame, cb);
    return nextFrame++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
  appInfoStore.setState({ appInfo: undefined });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function runFrames() {
  const due = [...frames.values()];
  frames.clear();
  for (const cb of due) cb(0);
}

function mount(label: string) {
  fake = installFakeBridge(label);
  return render(
    <StrictMode>
      <SettingsView />
    </StrictMode>,
  );
}

describe("showing the settings window", () => {
  it.each([
    ["two frames in main", "main", "frames", ["show", "setFocus"]],
    ["the fallback time in main", "main", "time", ["show", "setFocus"]],
    ["another window's label", "stash-search", "both", []],
  ])("%s: %j", async (_what, label, how, ops) => {
    mount(label);
    if (how !== "time") {
      act(runFrames);
      act(runFrames);
    }
    if (how !== "frames") await act(() => vi.advanceTimersByTimeAsync(SHOW_FALLBACK_MS));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fake.windowOps).toEqual(ops);
  });

  it("a view gone before the first paint never shows the window", async () => {
    const view = mount("main");
    act(runFrames);
    view.unmount();
    runFrames();
    await vi.advanceTimersByTimeAsync(SHOW_FALLBACK_MS * 2);
    expect(fake.windowOps).toEqual([]);
  });
});

describe("the header", () => {
  it("shows the name and the badge at once, the version once the core has answered", async () => {
    mount("main");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText("Quorvantel")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Idle");
    expect(screen.queryByText(/^v/)).toBeNull();
    expect(screen.getByText("Loading…")).toBeTruthy();

    const calls = fake.callsOf("get_app_info");
    expect(calls).toHaveLength(1);
    await act(async () => {
      calls[0].resolve({ version: "0.3.1", platform: "linux" });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByText("v0.3.1")).toBeTruthy();
    expect(appInfoStore.getState().appInfo?.version).toBe("0.3.1");
  });
});
