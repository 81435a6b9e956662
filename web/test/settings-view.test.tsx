// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { StrictMode } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setupTranslations } from "../src/i18n";
import { appInfoStore } from "../src/stores/appInfo";
import { ConvertDialogStore } from "../src/stores/convertDialog";
import { preferencesStore } from "../src/stores/preferences";
import { SettingsView } from "../src/views/settings/SettingsView";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";
import { stashItem } from "./support/stashItems";

let fake: FakeBridge;
let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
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
  preferencesStore.setState({ prefs: undefined, loading: false });
  ConvertDialogStore.setState({ itemIds: [], open: false });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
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
    ["main", ["show", "setFocus"]],
    ["stash-search", []],
  ])("in %s it asks at once, with no frame drawn and no time gone: %j", async (label, ops) => {
    mount(label);
    // Frames never run here, and no time passes: only what is due at once.
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fake.windowOps).toEqual(ops);
  });

  it("a view gone in the turn that mounted it never shows the window", async () => {
    const view = mount("main");
    view.unmount();
    runFrames();
    runFrames();
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.windowOps).toEqual([]);
  });
});

describe("the header", () => {
  it("shows the name and the badge at once, the version once the core has answered", async () => {
    mount("main");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole("heading", { name: "Quorvantel" })).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Idle");
    expect(screen.queryByText(/^v/)).toBeNull();
    expect(screen.getByText("Loading…")).toBeTruthy();

    const calls = fake.callsOf("get_app_info");
    expect(calls).toHaveLength(1);
    await act(async () => {
      calls[0].resolve({ version: "0.3.1", platform: "linux" });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByText("v0.3.1").tagName).toBe("P");
    expect(appInfoStore.getState().appInfo?.version).toBe("0.3.1");
  });
});

// The first render of the page's pieces is slow on a busy machine.
const SLOW = { timeout: 20_000 };

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

/** The settings view in a window that has shown itself already, with preferences loaded. */
async function mountShown(prefs: unknown = prefsWith(0.9)) {
  fake = installFakeBridge("main");
  fake.answer("get_preferences", () => prefs);
  fake.answer("get_app_info", () => ({ version: "1.0.0", platform: "linux" }));
  fake.answer("can_undo", () => false);
  fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
  fake.answer("start_activation", () => null);
  fake.answer("open_quick_preview", () => null);
  fake.answer("update_preferences", () => null);
  const view = render(
    <StrictMode>
      <SettingsView />
    </StrictMode>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
  fake.windowOps.length = 0;
  return view;
}

const selectedTab = () =>
  screen
    .getAllByRole("tab")
    .filter((tab) => tab.getAttribute("aria-selected") === "true")
    .map((tab) => tab.textContent);

describe("the mount sequence", SLOW, () => {
  it("asks for the app info and starts the engine once, and listens to the dock until unmounted", async () => {
    const view = await mountShown();
    expect(fake.callsOf("get_app_info")).toHaveLength(1);
    expect(fake.callsOf("start_activation")).toHaveLength(1);
    expect(fake.listenerCount("dock-open-convert")).toBe(1);
    expect(fake.listenerCount("dock-quick-preview")).toBe(1);
    view.unmount();
    await flush();
    expect(fake.listenerCount("dock-open-convert")).toBe(0);
    expect(fake.listenerCount("dock-quick-preview")).toBe(0);
  });

  it("a failing start of the engine shows nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake = installFakeBridge("main");
    fake.answer("start_activation", () => Promise.reject("engine refused"));
    render(<SettingsView />);
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Quorvantel")).toBeTruthy();
  });
});

describe("relays from the dock", SLOW, () => {
  it.each([
    { payload: { itemIds: ["b", "a", "c"] }, opened: ["b", "a", "c"] },
    { payload: { itemIds: [] }, opened: [] },
    { payload: { itemIds: "a" }, opened: null },
    { payload: { itemIds: ["a", 2] }, opened: null },
    { payload: {}, opened: null },
    { payload: null, opened: null },
    { payload: undefined, opened: null },
  ])("dock-open-convert with $payload opens $opened", async ({ payload, opened }) => {
    await mountShown();
    fireEvent.click(screen.getByRole("tab", { name: "Dock" }));
    act(() => fake.send("dock-open-convert", payload));
    await flush();
    const store = ConvertDialogStore.getState();
    expect(store.open).toBe(opened !== null);
    expect(store.itemIds).toEqual(opened ?? []);
    expect(fake.windowOps).toEqual(opened === null ? [] : ["show", "setFocus"]);
    expect(selectedTab()).toEqual(["Dock"]);
  });

  it("the convert dialog is drawn from its first opening by the dock, and again at the next", async () => {
    await mountShown();
    fake.answer("get_stash_items", () => [stashItem("a.png", { id: "a", kind: "image" })]);
    fake.answer("estimate_conversion", () => ({ bytes: 10, before: 20 }));
    expect(screen.queryByRole("dialog")).toBeNull();
    for (let opening = 0; opening < 2; opening++) {
      act(() => fake.send("dock-open-convert", { itemIds: ["a"] }));
      await flush();
      expect(screen.getByRole("dialog").textContent).toContain("a.png");
      fireEvent.keyDown(document, { key: "Escape" });
      await flush();
      expect(ConvertDialogStore.getState().open).toBe(false);
    }
  });

  it.each([
    { payload: "item-7", calls: [{ itemId: "item-7" }] },
    { payload: "", calls: [] },
    { payload: undefined, calls: [] },
    { payload: null, calls: [] },
    { payload: 7, calls: [] },
  ])("dock-quick-preview with $payload calls $calls", async ({ payload, calls }) => {
    await mountShown();
    act(() => fake.send("dock-quick-preview", payload));
    await flush();
    expect(fake.callsOf("open_quick_preview").map((c) => c.args)).toEqual(calls);
  });

  it("a refused quick preview is swallowed", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await mountShown();
    fake.answer("open_quick_preview", () => Promise.reject("no such item"));
    act(() => fake.send("dock-quick-preview", "gone"));
    await flush();
    expect(fake.callsOf("open_quick_preview")).toHaveLength(1);
    expect(errors).not.toHaveBeenCalled();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("the header's buttons", SLOW, () => {
  it.each([
    ["Minimize", ["minimize"]],
    ["Close", ["close"]],
  ])("%s asks the window to %j", async (name, ops) => {
    await mountShown();
    fireEvent.click(screen.getByRole("button", { name }));
    await flush();
    expect(fake.windowOps).toEqual(ops);
  });

  it("the window buttons and the account button lie outside the drag region", async () => {
    await mountShown();
    for (const name of ["Minimize", "Close", "Account"]) {
      expect(screen.getByRole("button", { name }).closest("[data-drag-region]")?.getAttribute("data-drag-region")).toBe("false");
    }
  });

  // The shell's rule: the nearest element that names a drag region decides, and "false" turns it off.
  it("the header's name, logo and version move the window; the activation badge does not", async () => {
    await mountShown();
    const header = document.querySelector("header")!;
    const badge = screen.getByRole("status");
    const parts: [string, Element, boolean][] = [
      ["the header itself", header, true],
      ["the logo", header.querySelector("img")!, true],
      ["the product name", screen.getByText("Quorvantel"), true],
      ["the version", screen.getByText("v1.0.0"), true],
      ["the badge", badge, false],
      ["the badge's dot", badge.querySelector("span")!, false],
    ];
    for (const [what, element, drags] of parts) {
      const region = element.closest("[data-drag-region]");
      expect(region !== null && region.getAttribute("data-drag-region") !== "false", what).toBe(drags);
    }
  });

  it("the whole view lies on the card that fills the window", async () => {
    await mountShown();
    const card = document.querySelector('[data-view="settings"] .material-card')!;
    expect(card).toBeTruthy();
    expect(card.parentElement!.classList.contains("inset-5")).toBe(true);
    expect(card.querySelector("header")).toBeTruthy();
    expect(card.querySelector('[role="tablist"]')).toBeTruthy();
  });

  it("the account button opens the account view, keeps it on a second click, and a segment leaves it", async () => {
    await mountShown();
    const account = screen.getByRole("button", { name: "Account" });
    expect(selectedTab()).toEqual(["General"]);
    expect(account.getAttribute("aria-pressed")).toBe("false");
    for (let click = 0; click < 2; click++) {
      fireEvent.click(account);
      await flush();
      expect(account.getAttribute("aria-pressed")).toBe("true");
      expect(selectedTab()).toEqual([]);
      expect(document.querySelector("[data-place=updates]")).toBeTruthy();
      expect(document.querySelector("[data-place=help]")).toBeTruthy();
    }
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    await flush();
    expect(account.getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByRole("switch", { name: "Reduce motion" })).toBeTruthy();
  });

  it("lists the five segments in order", async () => {
    await mountShown();
    expect(screen.getByRole("tablist", { name: "Settings sections" })).toBeTruthy();
    expect(screen.getAllByRole("tab").map((tab) => tab.textContent)).toEqual(["General", "Activation", "Dock", "Convert", "Advanced"]);
  });
});

describe("a tab that fails to render", SLOW, () => {
  it("shows its boundary while the header stays usable, and another view clears it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    // A record without its general group makes the General tab throw.
    const broken = { ...prefsWith(0.9), general: undefined };
    await mountShown(broken);
    expect(screen.getByRole("alert").textContent).not.toContain("Settings failed to render");
    expect(screen.getByRole("tablist")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Account" }));
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.querySelector("[data-place=updates]")).toBeTruthy();

    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    await flush();
    expect(screen.getByRole("alert")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await flush();
    expect(fake.windowOps).toEqual(["close"]);
  });
});
