// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type * as Store from "../src/stores/preferences";
import { type FakeBridge, installFakeBridge, settle } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";

let fake: FakeBridge;
let store: typeof Store;

const opacity = () => store.preferencesStore.getState().prefs?.general.backgroundOpacity;
const { load, update } = {
  load: () => store.preferencesStore.getState().load(),
  update: (p: ReturnType<typeof prefsWith>) => store.preferencesStore.getState().update(p),
};

// The store lives once per page: each case gets a fresh page's worth of it.
beforeEach(async () => {
  vi.resetModules();
  fake = installFakeBridge();
  vi.spyOn(console, "error").mockImplementation(() => {});
  store = await import("../src/stores/preferences");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("load", () => {
  it.each([
    ["a reply", (c: { resolve: (v: unknown) => void }) => c.resolve(prefsWith(0.5)), 0.5],
    ["a failure", (c: { reject: (e: unknown) => void }) => c.reject("busy"), undefined],
  ] as const)("%s ends loading; prefs hold what it brought", async (_what, answer, shown) => {
    const loading = load();
    expect(store.preferencesStore.getState().loading).toBe(true);
    answer(fake.callsOf("get_preferences")[0] as never);
    await expect(loading).resolves.toBeUndefined();
    expect(store.preferencesStore.getState().loading).toBe(false);
    expect(opacity()).toBe(shown);
  });

  it("a reply read before a write began does not cover the write's value", async () => {
    const loading = load();
    fake.answer("update_preferences", () => null);
    await update(prefsWith(0.7));
    fake.callsOf("get_preferences")[0].resolve(prefsWith(0.5));
    await loading;
    expect(opacity()).toBe(0.7);
  });
});

describe("update", () => {
  beforeEach(async () => {
    fake.answer("get_preferences", () => prefsWith(0.5));
    await load();
  });

  it("shows the value at once and sends the whole record, an equal one too", async () => {
    fake.answer("update_preferences", () => null);
    const same = prefsWith(0.5);
    const write = update(same);
    expect(opacity()).toBe(0.5);
    await write;
    const changed = { ...same, dropZone: { ...same.dropZone, edgeDistancePx: 20 } };
    await update(changed);
    expect(fake.callsOf("update_preferences").map((c) => c.args)).toEqual([{ prefs: same }, { prefs: changed }]);
    expect(store.preferencesStore.getState().prefs).toBe(changed);
  });

  it("a refused write shows the record read back and still rejects", async () => {
    const write = update(prefsWith(0.9));
    expect(opacity()).toBe(0.9);
    fake.answer("get_preferences", () => prefsWith(0.6));
    fake.callsOf("update_preferences")[0].reject("bad record");
    await expect(write).rejects.toBe("bad record");
    expect(opacity()).toBe(0.6);
  });

  it("a refused write leaves the value of a newer write that began before it failed", async () => {
    const writes = [update(prefsWith(0.7)), update(prefsWith(0.8)), update(prefsWith(0.9))];
    const [a, b, c] = fake.callsOf("update_preferences");
    a.resolve(null);
    b.reject("refused");
    await expect(writes[1]).rejects.toBe("refused");
    c.resolve(null);
    await Promise.all([writes[0], writes[2]]);
    expect(opacity()).toBe(0.9);
  });

  it("when the read-back fails too, the value shown before the write comes back", async () => {
    fake.answer("get_preferences", () => Promise.reject("busy"));
    fake.answer("update_preferences", () => Promise.reject("refused"));
    await expect(update(prefsWith(0.9))).rejects.toBe("refused");
    expect(opacity()).toBe(0.5);
  });
});

describe("update before anything loaded", () => {
  it.each([
    ["the record read back", () => prefsWith(0.6), 0.6],
    ["nothing when the read-back fails as well", () => Promise.reject("busy"), undefined],
  ])("a refused write shows %s, never the refused value", async (_what, readBack, shown) => {
    fake.answer("get_preferences", readBack);
    fake.answer("update_preferences", () => Promise.reject("refused"));
    await expect(update(prefsWith(0.9))).rejects.toBe("refused");
    expect(opacity()).toBe(shown);
  });
});

describe("usePreferences", () => {
  function User({ seen }: { seen: (number | undefined)[] }) {
    const { prefs } = store.usePreferences();
    seen.push(prefs?.general.backgroundOpacity);
    return null;
  }

  it("two users start one load; the value reaches both", async () => {
    const seen: (number | undefined)[] = [];
    render(
      <>
        <User seen={seen} />
        <User seen={seen} />
      </>,
    );
    await act(settle);
    expect(fake.callsOf("get_preferences")).toHaveLength(1);
    await act(async () => {
      fake.callsOf("get_preferences")[0].resolve(prefsWith(0.5));
      await settle();
    });
    expect(seen.slice(-2)).toEqual([0.5, 0.5]);
  });

  it("failing loads are repeated, with a pause, until one succeeds or no user is left", async () => {
    vi.useFakeTimers();
    let failures = 2;
    fake.answer("get_preferences", () => (failures-- > 0 ? Promise.reject("busy") : prefsWith(0.5)));
    const view = render(<User seen={[]} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fake.callsOf("get_preferences")).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(store.LOAD_RETRY_MS - 1));
    expect(fake.callsOf("get_preferences")).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fake.callsOf("get_preferences")).toHaveLength(2);
    await act(() => vi.advanceTimersByTimeAsync(store.LOAD_RETRY_MS));
    expect(fake.callsOf("get_preferences")).toHaveLength(3);
    expect(opacity()).toBe(0.5);
    view.unmount();

    store.preferencesStore.setState({ prefs: undefined });
    fake.answer("get_preferences", () => Promise.reject("busy"));
    await act(() => vi.advanceTimersByTimeAsync(store.LOAD_RETRY_MS * 3));
    expect(fake.callsOf("get_preferences")).toHaveLength(3);
  });
});
