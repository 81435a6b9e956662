// The shell's page bridge, run in a fresh document with a fake message channel.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { JSDOM } from "jsdom";
import { beforeEach, describe, expect, it } from "vitest";
import type { ShellBridge } from "../src/shell";

const source = readFileSync(fileURLToPath(new URL("../../src/shell/bridge/bridge.js", import.meta.url)), "utf8");

type Sent = { id: number; kind: string; [key: string]: unknown };

let sent: Sent[];
let qv: ShellBridge;
let deliver: (message: unknown) => void;
let dom: JSDOM;

// A fresh document per case, with the shell's message handler faked; the bridge is run the
// shell's own way, its text called with the init record.
function install(label: string, init: Record<string, unknown> = {}): void {
  dom = new JSDOM("<!doctype html><body></body>", { runScripts: "outside-only" });
  const win = dom.window as unknown as Record<string, unknown>;
  win.webkit = { messageHandlers: { quorvantel: { postMessage: (text: string) => sent.push(JSON.parse(text)) } } };
  dom.window.eval(`${source}(${JSON.stringify({ label, ...init })});`);
  qv = win.qvBridge as ShellBridge;
  deliver = win.__qvDeliver as (m: unknown) => void;
}

function reply(id: number, ok: boolean, body: unknown): void {
  deliver(JSON.stringify(ok ? { kind: "reply", id, ok, value: body } : { kind: "reply", id, ok, error: body }));
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  sent = [];
  install("main");
});

describe("calls", () => {
  it("invoke sends the name and arguments and settles with the reply", async () => {
    const call = qv.invoke("get_app_info");
    expect(sent).toEqual([{ id: 1, kind: "invoke", name: "get_app_info", args: {} }]);
    reply(1, true, { version: "0.3.1" });
    await expect(call).resolves.toEqual({ version: "0.3.1" });
  });

  it.each([
    ["a command's error text", "Item not found", "Item not found"],
    ["a refusal", "window.minimize is not allowed from window notifications", "window.minimize is not allowed from window notifications"],
  ])("rejects with %s as a plain string", async (_what, error, expected) => {
    const call = qv.invoke("x");
    reply(sent[0].id, false, error);
    await expect(call).rejects.toBe(expected);
  });

  it("window operations carry their value and settle with nothing", async () => {
    const op = qv.window.setIgnoreCursorEvents(true);
    expect(sent[0]).toEqual({ id: 1, kind: "window", op: "setIgnoreCursorEvents", value: true });
    reply(1, true, null);
    await expect(op).resolves.toBeUndefined();
  });

  it("a reply for an unknown id, a malformed message and a stray kind change nothing", async () => {
    const call = qv.invoke("x");
    deliver("{not json");
    deliver(JSON.stringify({ kind: "reply", id: 99, ok: true, value: 1 }));
    deliver(JSON.stringify({ kind: "other" }));
    reply(1, true, 2);
    await expect(call).resolves.toBe(2);
  });

  it("the bridge and its window handle are frozen and carry the label", () => {
    expect(Object.isFrozen(qv)).toBe(true);
    expect(Object.isFrozen(qv.window)).toBe(true);
    expect(qv.window.label).toBe("main");
  });
});

describe("listeners", () => {
  it("the first listener registers the event, the last stop removes it", async () => {
    const seen: unknown[] = [];
    const a = qv.listen("stash-changed", (r) => seen.push(["a", r]));
    const b = qv.listen("stash-changed", (r) => seen.push(["b", r.payload]));
    expect(sent.map((m) => m.kind)).toEqual(["listen"]);
    reply(1, true, null);
    const [stopA, stopB] = await Promise.all([a, b]);
    deliver(JSON.stringify({ kind: "event", event: "stash-changed", payload: [1] }));
    expect(seen).toEqual([["a", { event: "stash-changed", payload: [1] }], ["b", [1]]]);
    stopA();
    expect(sent.map((m) => m.kind)).toEqual(["listen"]);
    stopB();
    stopB();
    expect(sent.map((m) => m.kind)).toEqual(["listen", "unlisten"]);
    expect(sent[1]).toMatchObject({ kind: "unlisten", event: "stash-changed" });
  });

  it("a view that leaves before the registration settles still ends with no listener", async () => {
    const seen: unknown[] = [];
    const registration = qv.listen("dock-notify", (r) => seen.push(r));
    const cleanup = registration.then((stop) => stop()); // the unmount's clean-up, queued early
    reply(1, true, null);
    await cleanup;
    expect(sent.map((m) => m.kind)).toEqual(["listen", "unlisten"]);
    deliver(JSON.stringify({ kind: "event", event: "dock-notify", payload: {} }));
    expect(seen).toEqual([]);
  });

  it("a refused registration rejects with its text and leaves nothing registered", async () => {
    const registration = qv.listen("x", () => {});
    reply(1, false, "event.listen is not allowed from window other");
    await expect(registration).rejects.toBe("event.listen is not allowed from window other");
    await settle();
    void qv.listen("x", () => {});
    expect(sent.map((m) => m.kind)).toEqual(["listen", "listen"]);
  });

  it("focus changes reach every focus handler", async () => {
    const seen: boolean[] = [];
    const registration = qv.window.onFocusChanged((f) => seen.push(f));
    reply(1, true, null);
    const stop = await registration;
    deliver(JSON.stringify({ kind: "focus", focused: false }));
    stop();
    deliver(JSON.stringify({ kind: "focus", focused: true }));
    expect(seen).toEqual([false]);
  });
});

describe("drag regions", () => {
  beforeEach(() => {
    dom.window.document.body.innerHTML = `
      <header data-drag-region><span id="title">t</span>
        <div data-drag-region="false"><button id="button">x</button></div></header>
      <main id="content">c</main>`;
  });

  it.each([
    ["a primary press in a region", "title", 0, true],
    ["a press inside a part set to false", "button", 0, false],
    ["a press outside every region", "content", 0, false],
    ["a secondary press in a region", "title", 2, false],
  ])("%s", (_what, id, button, drags) => {
    dom.window.document.getElementById(id)!.dispatchEvent(new dom.window.MouseEvent("mousedown", { bubbles: true, button }));
    expect(sent.some((m) => m.kind === "window" && m.op === "startDragging")).toBe(drags);
  });
});

describe("the desktop's drag threshold", () => {
  it.each([
    ["as the shell gave it", [6, 9], [6, 9]],
    ["zero", [0, 0], [0, 0]],
    ["none given", undefined, null],
    ["a negative part", [-1, 4], null],
    ["a fraction", [2.5, 4], null],
    ["text", ["4", "4"], null],
    ["one number", [4], null],
  ])("%s", (_what, given, seen) => {
    install("stash-search", given === undefined ? {} : { dragThreshold: given });
    expect(qv.dragThreshold === null ? null : [...qv.dragThreshold!]).toEqual(seen);
    if (qv.dragThreshold) expect(Object.isFrozen(qv.dragThreshold)).toBe(true);
  });
});
