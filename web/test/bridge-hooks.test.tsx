// @vitest-environment jsdom
import { act, cleanup, render, renderHook } from "@testing-library/react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { emitToast, invoke, useCommand, useEvent, useMountFetch } from "../src/bridge";
import { type FakeBridge, installFakeBridge, settle } from "./support/fakeBridge";

let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(cleanup);

describe("invoke and emitToast", () => {
  it("a command without arguments sends the empty object", async () => {
    fake.answer("get_app_info", () => ({ version: "0.3.1", platform: "linux" }));
    await expect(invoke("get_app_info")).resolves.toEqual({ version: "0.3.1", platform: "linux" });
    expect(fake.calls[0].args).toEqual({});
  });

  it.each([
    ["with a message", ["error", "Couldn’t check", "offline"], { kind: "error", title: "Couldn’t check", message: "offline" }],
    ["without one: no message key at all", ["info", "Update available"], { kind: "info", title: "Update available" }],
  ] as const)("emitToast %s", async (_what, args, payload) => {
    await emitToast(...(args as unknown as Parameters<typeof emitToast>));
    expect(fake.emitted).toEqual([{ event: "dock-notify", payload }]);
    expect(Object.keys(fake.emitted[0].payload as object)).toEqual(Object.keys(payload));
  });
});

describe("useEvent", () => {
  function Listener({ seen }: { seen: unknown[] }) {
    useEvent("stash-changed", (payload) => seen.push(payload));
    return null;
  }

  it.each([
    ["registered before unmount", false],
    ["unmounted while still registering", true],
  ])("%s: the listener is gone afterwards and hears nothing after unmount", async (_what, hold) => {
    if (hold) fake.holdListens();
    const seen: unknown[] = [];
    const view = render(<Listener seen={seen} />);
    await act(settle);
    fake.send("stash-changed", ["first"]);
    view.unmount();
    fake.send("stash-changed", ["late"]);
    if (hold) {
      expect(fake.listenerCount("stash-changed")).toBe(1);
      fake.releaseListens();
    }
    await settle();
    expect(fake.listenerCount("stash-changed")).toBe(0);
    expect(seen).toEqual([["first"]]);
  });

  it("listens from the commit that mounts the component, before any later task", async () => {
    // Outside act, as a page renders: the commit comes in a task of its own, its passive effects
    // in a later one. A view seen on the page must already hear its events.
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const previous = actEnvironment.IS_REACT_ACT_ENVIRONMENT;
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    try {
      const atMount = new Promise<number>((resolve) => {
        new MutationObserver(() => resolve(fake.listenerCount("stash-changed"))).observe(host, { childList: true });
      });
      root.render(
        <div>
          <Listener seen={[]} />
        </div>,
      );
      expect(await atMount).toBe(1);
    } finally {
      root.unmount();
      host.remove();
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = previous;
    }
  });

  it("calls the newest handler without registering again", async () => {
    const seen: string[] = [];
    function Tagged({ tag }: { tag: string }) {
      useEvent("dock-quick-preview", (id) => seen.push(`${tag}:${id}`));
      return null;
    }
    const view = render(<Tagged tag="a" />);
    await act(settle);
    view.rerender(<Tagged tag="b" />);
    fake.send("dock-quick-preview", "x");
    expect(seen).toEqual(["b:x"]);
    expect(fake.listenerCount("dock-quick-preview")).toBe(1);
  });
});

describe("useMountFetch", () => {
  it("applies replies while mounted and drops those that come after unmount", async () => {
    const applied: unknown[] = [];
    const { result, unmount } = renderHook(() =>
      useMountFetch(
        () => invoke("get_stash_stats"),
        (stats) => applied.push(stats.count),
      ),
    );
    fake.calls[0].resolve({ count: 1, totalBytes: 0, stagingRoot: "/s" });
    await act(settle);
    act(() => result.current());
    unmount();
    fake.calls[1].resolve({ count: 2, totalBytes: 0, stagingRoot: "/s" });
    await settle();
    result.current();
    expect(applied).toEqual([1]);
    expect(fake.calls).toHaveLength(2);
  });

  it("a failure goes to the error handler, not to apply", async () => {
    const failures: unknown[] = [];
    renderHook(() => useMountFetch(() => invoke("can_undo"), () => failures.push("applied"), (e) => failures.push(e)));
    fake.calls[0].reject("no stash");
    await act(settle);
    expect(failures).toEqual(["no stash"]);
  });
});

describe("useCommand", () => {
  it.each([
    [true, true, 1],
    [false, false, 0],
  ])("immediate %s: loading starts %s, %i call on mount", async (immediate, loading, calls) => {
    const { result } = renderHook(() => useCommand("get_app_info", undefined, immediate));
    expect(result.current.loading).toBe(loading);
    await act(settle);
    expect(fake.calls).toHaveLength(calls);
  });

  it.each([
    ["an Error", new Error("bridge down"), "bridge down"],
    ["a text", "get_app_info not found", "get_app_info not found"],
    ["anything else", 42, "42"],
  ])("a failure with %s becomes its text; a later success clears it", async (_what, failure, text) => {
    const { result } = renderHook(() => useCommand("get_app_info"));
    await act(settle);
    await act(async () => {
      fake.calls[0].reject(failure);
      await settle();
    });
    expect(result.current).toMatchObject({ data: undefined, error: text, loading: false });

    let reply: Promise<unknown> = Promise.resolve();
    act(() => {
      reply = result.current.execute();
    });
    expect(result.current).toMatchObject({ error: undefined, loading: true });
    await act(async () => {
      fake.calls[1].resolve({ version: "0.3.1", platform: "linux" });
      await settle();
    });
    await expect(reply).resolves.toEqual({ version: "0.3.1", platform: "linux" });
    expect(result.current).toMatchObject({ data: { version: "0.3.1" }, error: undefined, loading: false });
  });

  it("execute never rejects and gives nothing on failure", async () => {
    const { result } = renderHook(() => useCommand("get_app_info", undefined, false));
    let reply: Promise<unknown> = Promise.resolve("unset");
    act(() => {
      reply = result.current.execute();
    });
    fake.calls[0].reject("refused");
    await act(settle);
    await expect(reply).resolves.toBeUndefined();
  });

  it("keeps the reply that arrives last, whichever call it answers", async () => {
    const { result } = renderHook(() => useCommand("get_app_info"));
    await act(settle);
    act(() => void result.current.execute());
    await act(async () => {
      fake.calls[1].resolve({ version: "second", platform: "p" });
      await settle();
      fake.calls[0].resolve({ version: "first", platform: "p" });
      await settle();
    });
    expect(result.current.data?.version).toBe("first");
  });

  it("calls nothing when unmounted before its microtask runs", async () => {
    const { unmount } = renderHook(() => useCommand("get_app_info"));
    unmount();
    await settle();
    expect(fake.calls).toHaveLength(0);
  });

  it("calls again when the arguments change, compared by identity", async () => {
    const first = { path: "/a" };
    const { rerender } = renderHook(({ args }) => useCommand("open_file_path", args), { initialProps: { args: first } });
    await act(settle);
    rerender({ args: first });
    await act(settle);
    rerender({ args: { path: "/a" } });
    await act(settle);
    expect(fake.callsOf("open_file_path").map((c) => c.args)).toEqual([{ path: "/a" }, { path: "/a" }]);
  });
});
