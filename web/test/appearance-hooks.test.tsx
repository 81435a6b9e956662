// @vitest-environment jsdom
import { act, cleanup, render, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppearance, useReducedMotion, useTheme } from "../src/appearance/hooks";
import { installFakeBridge } from "./support/kit-bridge";

const root = document.documentElement;

// A desktop reduced-motion wish that the test can change.
function fakeMotionQuery(initial: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initial,
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return {
    set(value: boolean) {
      query.matches = value;
      act(() => listeners.forEach((l) => l()));
    },
  };
}

function Views() {
  useTheme();
  useAppearance();
  return null;
}

const prop = (name: string) => root.style.getPropertyValue(name);

beforeEach(() => {
  root.removeAttribute("data-theme");
  root.removeAttribute("data-reduced-motion");
  root.removeAttribute("style");
  fakeMotionQuery(false);
});
afterEach(cleanup);

describe("useTheme and useAppearance", () => {
  it("show the defaults before any reply", () => {
    installFakeBridge({ get_preferences: () => new Promise(() => {}), get_system_accent: () => new Promise(() => {}) });
    root.setAttribute("data-theme", "light");
    render(<Views />);
    expect(prop("--accent-rgb")).toBe("10 132 255");
    expect(prop("--chrome-opacity")).toBe("0.940");
    expect(prop("--color-card-tint-mix")).toBe("0.0%");
    expect(root.getAttribute("data-reduced-motion")).toBe("false");
    expect(root.getAttribute("data-theme")).toBe("light");
  });

  it("apply the replies, then follow preferences-changed, and stop listening when unmounted", async () => {
    const bridge = installFakeBridge({
      get_preferences: () => ({ general: { theme: "dark", backgroundOpacity: 0.5, customAccent: null } }),
      get_system_accent: () => ({ r: 1, g: 2, b: 3 }),
    });
    const view = render(<Views />);
    await waitFor(() => expect(root.getAttribute("data-theme")).toBe("dark"));
    await waitFor(() => expect(prop("--accent-rgb")).toBe("1 2 3"));
    expect(prop("--chrome-opacity")).toBe("0.500");

    act(() =>
      bridge.emitFromCore("preferences-changed", {
        general: { theme: "system", customAccent: [48, 209, 88], customTint: [255, 140, 160], customTintStrength: 0.3, reducedMotion: true },
      }),
    );
    expect(root.hasAttribute("data-theme")).toBe(false);
    expect(prop("--color-accent")).toBe("rgb(48 209 88)");
    expect(prop("--color-card-tint-rgb")).toBe("255 140 160");
    expect(prop("--color-card-tint-mix")).toBe("30.0%");
    expect(root.getAttribute("data-reduced-motion")).toBe("true");

    expect(bridge.listenerCount("preferences-changed")).toBe(2);
    view.unmount();
    expect(bridge.listenerCount("preferences-changed")).toBe(0);
  });

  it("keep the defaults when the calls fail", async () => {
    const bridge = installFakeBridge({});
    root.setAttribute("data-theme", "light");
    render(<Views />);
    await waitFor(() => expect(bridge.calls.map((c) => c.name).sort()).toEqual(["get_preferences", "get_preferences", "get_system_accent"]));
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(prop("--accent-rgb")).toBe("10 132 255");
  });

  it("mark reduced motion while the desktop asks for it", () => {
    installFakeBridge({ get_preferences: () => new Promise(() => {}), get_system_accent: () => new Promise(() => {}) });
    const desktop = fakeMotionQuery(true);
    render(<Views />);
    expect(root.getAttribute("data-reduced-motion")).toBe("true");
    desktop.set(false);
    expect(root.getAttribute("data-reduced-motion")).toBe("false");
  });
});

describe("what a new record writes", () => {
  const before = { general: { theme: "dark", backgroundOpacity: 0.5, customAccent: [48, 209, 88], reducedMotion: false } } as const;
  it.each([
    { name: "the same record again", next: before, want: [] },
    { name: "another opacity", next: { general: { ...before.general, backgroundOpacity: 0.8 } }, want: ["style"] },
    { name: "another theme", next: { general: { ...before.general, theme: "light" } }, want: ["data-theme"] },
    { name: "reduced motion on", next: { general: { ...before.general, reducedMotion: true } }, want: ["data-reduced-motion"] },
  ])("$name changes $want on the root, and the view is not drawn again", async ({ next, want }) => {
    const bridge = installFakeBridge({ get_preferences: () => before, get_system_accent: () => ({ r: 1, g: 2, b: 3 }) });
    let draws = 0;
    function Counted() {
      draws += 1;
      useTheme();
      useAppearance();
      return null;
    }
    render(<Counted />);
    await waitFor(() => expect(prop("--chrome-opacity")).toBe("0.500"));
    const drawn = draws;
    const seen = new MutationObserver(() => {});
    seen.observe(root, { attributes: true });
    act(() => bridge.emitFromCore("preferences-changed", next));
    const changed = [...new Set(seen.takeRecords().map((r) => r.attributeName))].sort();
    seen.disconnect();
    expect(changed).toEqual(want);
    expect(draws).toBe(drawn);
  });
});

describe("useReducedMotion", () => {
  it.each([
    { desktop: false, attribute: null, want: false },
    { desktop: true, attribute: null, want: true },
    { desktop: false, attribute: "true", want: true },
    { desktop: false, attribute: "false", want: false },
    { desktop: true, attribute: "false", want: true },
  ])("desktop $desktop, attribute $attribute: $want", ({ desktop, attribute, want }) => {
    fakeMotionQuery(desktop);
    if (attribute) root.setAttribute("data-reduced-motion", attribute);
    const { result } = renderHook(() => useReducedMotion());
    expect(result.current).toBe(want);
  });

  it("follows the attribute and the desktop as they change", async () => {
    const desktop = fakeMotionQuery(false);
    const { result } = renderHook(() => useReducedMotion());
    expect(result.current).toBe(false);
    root.setAttribute("data-reduced-motion", "true");
    await waitFor(() => expect(result.current).toBe(true));
    root.setAttribute("data-reduced-motion", "false");
    await waitFor(() => expect(result.current).toBe(false));
    desktop.set(true);
    expect(result.current).toBe(true);
  });
});
