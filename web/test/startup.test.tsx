// @vitest-environment jsdom
import { act } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { routeFor } from "../src/routes";
import { type FakeBridge, installFakeBridge, settle } from "./support/fakeBridge";

// The page never unmounts its root (it lives as long as its window); each case does, so no work
// a view left queued (the animation library arrives after the first frame) commits after the
// document has gone.
const roots = vi.hoisted(() => [] as Array<{ unmount(): void }>);
vi.mock("react-dom/client", async (importOriginal) => {
  const client = await importOriginal<typeof import("react-dom/client")>();
  return {
    ...client,
    createRoot: (...args: Parameters<typeof client.createRoot>) => {
      const root = client.createRoot(...args);
      roots.push(root);
      return root;
    },
  };
});

let fake: FakeBridge;

// Each case is one page load: a fresh document, bridge and script.
async function load(hash: string, label: string, body = '<div id="root"></div>') {
  document.body.innerHTML = body;
  window.history.replaceState(null, "", `/index.html${hash}`);
  fake = installFakeBridge(label);
  vi.resetModules();
  await act(async () => {
    await import("../src/main");
    // The renderer and the view are scripts of their own, which the page asks for at once.
    const { viewLoaders } = await import("../src/views");
    await Promise.all([import("../src/start"), viewLoaders[routeFor(hash)]()]);
    await settle();
  });
}

const shown = () => document.querySelector("#root > [data-view]")?.getAttribute("data-view");

// The first load compiles every module of the page; later loads only run them again.
beforeAll(async () => {
  const { viewLoaders } = await import("../src/views");
  await Promise.all([import("../src/start"), ...Object.values(viewLoaders).map((loadView) => loadView())]);
}, 60_000);

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(async () => {
  await act(async () => {
    for (const root of roots.splice(0)) root.unmount();
  });
  vi.restoreAllMocks();
});

describe("start-up", { timeout: 20_000 }, () => {
  it.each([
    ["", "settings", "main"],
    ["#search", "search", "stash-search"],
    ["#search/x", "settings", "main"],
    ["#Search", "settings", "main"],
    ["#notifications", "notifications", "notifications"],
    ["#preview", "preview", "quick-preview"],
    ["#preview/item-1", "preview", "quick-preview"],
    ["#previewx", "settings", "main"],
  ])("the hash %j renders the %s view (window %s)", async (hash, view, label) => {
    await load(hash, label);
    expect(shown()).toBe(view);
  });

  it("the settings view draws its texts from the table on its first render", async () => {
    await load("", "main");
    expect(document.querySelector("header")?.textContent).toContain("Quorvantel");
    expect(document.querySelector("[role=status]")?.textContent).toBe("Idle");
  });

  it("the overlay makes its window click-through at once", async () => {
    await load("#notifications", "notifications");
    expect(fake.windowOps.length).toBeGreaterThan(0);
    expect(new Set(fake.windowOps)).toEqual(new Set(["setIgnoreCursorEvents:true"]));
  });

  it("a later change of the hash does not switch views", async () => {
    await load("", "main");
    await act(async () => {
      window.location.hash = "#search";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
      await settle();
    });
    expect(shown()).toBe("settings");
  });

  it('stops with "Root element not found" when the page has no root', async () => {
    await expect(load("", "main", "<main></main>")).rejects.toThrow("Root element not found");
    expect(document.body.innerHTML).toBe("<main></main>");
  });
});
