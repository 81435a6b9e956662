// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StashItem } from "../src/bridge/records";
import { characterBoundary, estimatedRows, FIRST_BLOCK_CHARS, firstFrameBlocks, formatPreviewSize, itemIdFromHash, previewMeta, rendererFor, TEXT_BLOCK_CHARS, textBlocks, FRAME_POLICY, inertHtml } from "../src/views/preview/previewModel";
import { QuickPreviewView } from "../src/views/preview/QuickPreviewView";
import { type Call, type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";
import { stashItem } from "./support/stashItems";

let fake: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const SLOW = { timeout: 20_000 };
const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

const item = stashItem;
const POLICY = `<meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">`;

/** The view at `hash`; the stash lookup is answered by `items` unless it is left to the test. */
async function mount(hash: string, items?: StashItem[]) {
  window.history.replaceState(null, "", `/index.html${hash}`);
  fake = installFakeBridge("quick-preview");
  fake.answer("get_preferences", () => prefsWith(0.9));
  fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
  if (items) fake.answer("get_stash_items", () => structuredClone(items));
  render(<QuickPreviewView />);
  await flush();
}

const header = () => document.querySelector("[data-title]")?.textContent;
const body = () => document.querySelector("main")!;
const pending = (name: string): Call[] => fake.callsOf(name);
const send = async (event: string, payload: unknown) => {
  act(() => fake.send(event, payload));
  await flush();
};
const answer = async (call: Call, value: unknown, ok = true) => {
  act(() => (ok ? call.resolve(value) : call.reject(value)));
  await flush();
};

describe("the item id", SLOW, () => {
  it.each([
    ["#preview", null],
    ["#preview/", null],
    ["#preview/abc-1", "abc-1"],
    ["#preview/a/b", "a/b"],
    ["#preview/%20x", "%20x"],
    ["#previewed/x", "x"],
    ["#search", null],
    ["", null],
  ])("of %j is %j", (hash, id) => {
    expect(itemIdFromHash(hash)).toBe(id);
  });

  it.each(["#preview", "#preview/"])("%j shows Loading… until a show event brings an id", async (hash) => {
    await mount(hash, [item("a.bin")]);
    expect(pending("get_stash_items")).toHaveLength(0);
    expect(header()).toBe("Loading…");
    expect(body().textContent).toBe("Loading…");
    for (const ignored of ["", 7, null, { id: "a.bin" }]) await send("quick-preview-show", ignored);
    expect(pending("get_stash_items")).toHaveLength(0);
    await send("quick-preview-show", "a.bin");
    expect(header()).toBe("a.bin");
  });

  // The shell shows the window only once nothing on the page is marked as loading (or a few
  // frames later): the mark must be there from the moment the new id arrives, before any lookup.
  it("marks itself loading from a show event until the lookup for that id has answered", async () => {
    await mount("#preview/", undefined);
    const loading = () => document.querySelector("[data-view=preview]")!.hasAttribute("data-loading");
    fake.send("quick-preview-show", "a.bin");
    expect(loading()).toBe(true);
    await flush();
    expect(header()).toBe("Loading…");
    await answer(pending("get_stash_items")[0], [item("a.bin")]);
    expect(header()).toBe("a.bin");
    expect(loading()).toBe(false);
    fake.send("quick-preview-show", "b.bin");
    expect(loading()).toBe(true);
    await flush();
    expect(header()).toBe("a.bin");
    await answer(pending("get_stash_items")[1], new Error("bridge gone"), false);
    expect(loading()).toBe(false);
    expect(body().textContent).toBe("bridge gone");
  });

  it("#preview/a/b matches no item", async () => {
    await mount("#preview/a/b", [item("a")]);
    expect(header()).toBe("Preview unavailable");
    expect(body().textContent).toBe("This item is no longer in the stash.");
  });

  it("follows the address hash", async () => {
    await mount("#preview/one.bin", [item("one.bin"), item("two.bin")]);
    window.history.replaceState(null, "", "/index.html#preview/two.bin");
    act(() => {
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    await flush();
    expect(header()).toBe("two.bin");
  });

  it("a failed lookup shows its text", async () => {
    await mount("#preview/x");
    await answer(pending("get_stash_items")[0], new Error("bridge gone"), false);
    expect(header()).toBe("Preview unavailable");
    expect(body().textContent).toBe("bridge gone");
  });
});

describe("the renderer", () => {
  it.each([
    ["an image with a preview", item("p.png", { kind: "image", preview: "data:image/png;base64,AA" }), "image"],
    ["an image without one", item("p.png", { kind: "image" }), "info"],
    ["a file with a picture preview", item("r.docx", { preview: "data:image/png;base64,AA" }), "image"],
    ["an HTML file", item("page.HTML"), "html"],
    ["an .htm file with a text preview", item("page.htm", { preview: "<p>hi" }), "html"],
    ["an HTML file not staged", item("page.html", { stagedPath: null }), "info"],
    ["a folder", item("Tools", { kind: "folder" }), "folder"],
    ["a folder named like a PDF", item("x.pdf", { kind: "folder" }), "folder"],
    ["report.doc", item("report.doc"), "native"],
    ["report.doc not staged", item("report.doc", { stagedPath: null }), "info"],
    ["report.docx", item("report.docx"), "info"],
    ["a camera raw file", item("IMG.CR2"), "native"],
    ["notes, no dot", item("notes"), "info"],
    ["a file named md", item("md"), "text"],
    ["a file named Makefile", item("Makefile"), "info"],
    ["a text snippet", item("snippet", { kind: "text", stagedPath: null, preview: "hi" }), "text"],
    ["main.rs", item("main.rs"), "text"],
  ])("of %s is %s", (_, it_, renderer) => {
    expect(rendererFor(it_)).toBe(renderer);
  });
});

describe("sizes and the footer", () => {
  it.each([
    [-5, "0 B"],
    [0, "0 B"],
    [5, "5.0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [10_240, "10 KB"],
    [1_048_576, "1.0 MB"],
    [1024 ** 4 * 3, "3.0 TB"],
    [1024 ** 5, "1024 TB"],
  ])("%i reads %j", (bytes, text) => {
    expect(formatPreviewSize(bytes)).toBe(text);
  });

  it.each([
    [item("a", { mimeType: null, sizeBytes: 0 }), ""],
    [item("a", { mimeType: "", sizeBytes: 1536 }), "1.5 KB"],
    [item("a", { mimeType: "text/plain", sizeBytes: 0 }), "text/plain"],
    [item("a", { mimeType: "text/plain", sizeBytes: 10_240 }), "text/plain · 10 KB"],
    [null, ""],
  ])("meta of %j is %j", (it_, text) => {
    expect(previewMeta(it_)).toBe(text);
  });
});

describe("a long text in pieces", () => {
  it.each([
    ["an empty text", "", 4, [""]],
    ["a text of the piece size", "abcd", 4, ["abcd"]],
    ["a text one longer without a line end", "abcde", 4, ["abcde"]],
    ["lines cut at the first line end past the size", "ab\ncd\nef\ngh", 4, ["ab\ncd\n", "ef\ngh"]],
    ["a line end that is the size-th character", "abc\ndefgh", 4, ["abc\n", "defgh"]],
    ["a text ending with its line end", "abcd\nefgh\n", 4, ["abcd\n", "efgh\n"]],
    ["a long line kept whole", `${"x".repeat(20)}\nab\ncd`, 4, [`${"x".repeat(20)}\n`, "ab\ncd"]],
    ["a line that never ends", "x".repeat(20), 4, ["x".repeat(20)]],
    ["a CRLF kept whole", "ab\r\ncd\r\nef", 3, ["ab\r\n", "cd\r\n", "ef"]],
    ["blank lines on both sides of a cut", "abcd\n\n\nef\n\n", 4, ["abcd\n", "\n\nef\n", "\n"]],
  ])("%s", (_, text, size, blocks) => {
    expect(textBlocks(text, size)).toEqual(blocks);
  });

  it.each([
    ["a shorter first piece", "ab\ncd\nef\ngh\nij", 4, 2, ["ab\n", "cd\nef\n", "gh\nij"]],
    ["a text of the piece size stays whole", "ab\ncd", 5, 2, ["ab\ncd"]],
    ["a first line longer than the piece", `${"x".repeat(9)}\nab\ncd\nef`, 4, 2, [`${"x".repeat(9)}\n`, "ab\ncd\n", "ef"]],
    ["what is left after the first piece is the last", "ab\ncdefgh", 4, 2, ["ab\n", "cdefgh"]],
  ])("%s", (_, text, size, first, blocks) => {
    expect(textBlocks(text, size, first)).toEqual(blocks);
  });

  it("every piece of a large text but the last ends a line, and they join to the text", () => {
    const text = Array.from({ length: 3000 }, (_, i) => (i % 50 === 0 ? "" : `${i} `.repeat(i % 40))).join("\r\n");
    const blocks = textBlocks(text);
    expect(blocks.length).toBeGreaterThan(3);
    expect(blocks.join("")).toBe(text);
    for (const block of blocks.slice(0, -1)) {
      expect(block.endsWith("\r\n")).toBe(true);
      expect(block.length).toBeGreaterThanOrEqual(TEXT_BLOCK_CHARS);
    }
  });

  const FAMILY = "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}";
  const FLAG = "\u{1F1E9}\u{1F1EA}";
  it.each([
    ["between two letters", "abcdef", 3, 3],
    ["between the halves of an astral character", "\u{1F600}\u{1F600}\u{1F600}", 3, 2],
    ["between a letter and its mark", "e\u0301e\u0301e\u0301", 3, 2],
    ["inside a family emoji", `ab${FAMILY}cd`, 6, 2],
    ["inside a flag", FLAG.repeat(3), 6, 4],
    ["inside a flag deep in a run of flags", FLAG.repeat(100), 202, 200],
    ["inside a Hangul syllable of jamo", "\u1100\u1161\u11A8".repeat(3), 4, 3],
    ["between the CR and the LF of a line end", "ab\r\ncd", 3, 2],
    ["inside the first character: the first boundary after it", "e\u0301\u0301x", 1, 3],
    ["at the end", "abc", 3, 3],
  ])("a cut %s falls between characters", (_, text, at, boundary) => {
    expect(characterBoundary(text, at)).toBe(boundary);
  });

  it("every cut in a mixed text falls on the last character boundary at or before it", () => {
    const text = `a${FAMILY}e\u0301\u{1F600}${FLAG}${FLAG}\u1100\u1161\u11A8 \u05D0\r\nx\u0308\u0308\u{1F44D}\u{1F3FD}`.repeat(40);
    const bounds = [...new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text)].map((s) => s.index).concat(text.length);
    const wrong: number[] = [];
    for (let at = 1; at <= text.length; at += 1) {
      const expected = bounds.filter((b) => b <= at).pop()!;
      if (characterBoundary(text, at) !== expected) wrong.push(at);
    }
    expect(wrong).toEqual([]);
  });

  it.each([
    ["pieces of their size as they are", ["abcd\n", "efgh\n", "ij"], 2, 4, 4, ["abcd\n", "efgh\n"]],
    ["a first piece past twice its size cut short", ["x".repeat(20)], 2, 4, 2, ["xxxx"]],
    ["a later piece cut short, and nothing after it", ["ab\n", "y".repeat(30), "z"], 3, 4, 2, ["ab\n", "yyyyyyyy"]],
    ["an astral character at the cut kept whole", [`a${"\u{1F600}".repeat(10)}`], 1, 3, 3, ["a\u{1F600}\u{1F600}"]],
  ])("the first frame shows %s", (_, blocks, count, size, first, shown) => {
    expect(firstFrameBlocks(blocks, count, size, first)).toEqual(shown);
  });

  it.each([
    ["", 1],
    ["a", 1],
    ["a\n", 1],
    ["a\n\nb", 3],
    [`${"x".repeat(21)}\n${"y".repeat(20)}`, 5],
  ])("%j guesses %i rows at 10 columns", (block, rows) => {
    expect(estimatedRows(block, 10)).toBe(rows);
  });
});

describe("what the body shows", SLOW, () => {
  it.each([
    ["a folder", item("Tools", { kind: "folder", sizeBytes: 0 }), "ToolsFolder · 0 BDrag this tile back out of the dock to drop the folder elsewhere."],
    [
      "an application bundle",
      item("Tools.APP", { kind: "folder", sizeBytes: 2048 }),
      "Tools.APPApplication bundle · 2.0 KBDrag this tile back out of the dock to drop the application elsewhere.",
    ],
    ["an unknown file", item("notes", { sizeBytes: 5 }), "notesUnknown type · 5.0 B"],
    ["a typed file", item("a.docx", { mimeType: "application/x-doc", sizeBytes: 10_240 }), "a.docxapplication/x-doc · 10 KB"],
  ])("%s as a card", async (_, it_, text) => {
    await mount(`#preview/${it_.id}`, [it_]);
    expect(body().textContent).toBe(text);
  });

  it.each([
    ["file text as read, markup as text", { preview: "old" }, "<b>bold</b>\n<script>x()</script>", true, "<b>bold</b>\n<script>x()</script>"],
    ["its preview with the mark when the read fails", { preview: "excerpt" }, "not UTF-8", false, "excerpt\n\n…"],
    ["an empty block when the read fails without a preview", {}, "gone", false, ""],
  ])("a text file shows %s", async (_, over, reply, ok, shown) => {
    const it_ = item("a.txt", over);
    await mount("#preview/a.txt", [it_]);
    expect(body().textContent).toBe("Loading…");
    const [read] = pending("read_stash_text");
    expect(read.args).toEqual({ path: "/stage/a.txt", maxBytes: 1_048_576 });
    await answer(read, reply, ok);
    const block = body().querySelector("pre")!;
    expect(block.textContent).toBe(shown);
    expect(block.children).toHaveLength(0);
  });

  it("a long text file shows its first pieces at once and every character as text after the next frame", async () => {
    const text = Array.from({ length: 2000 }, (_, i) => `<b>${i}</b> &amp; <script>x(${i})</script>`).join("\n");
    await mount("#preview/a.txt", [item("a.txt")]);
    await answer(pending("read_stash_text")[0], text);
    const block = body().querySelector("pre")!;
    const first = block.textContent!;
    expect(block.getAttribute("aria-busy")).toBe("true");
    expect(first.length).toBeGreaterThan(FIRST_BLOCK_CHARS);
    expect(first.length).toBeLessThan(text.length);
    expect(text.startsWith(first)).toBe(true);
    // A frame, and the task after it.
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(block.hasAttribute("aria-busy")).toBe(false);
    expect(block.textContent).toBe(text);
    expect(block.children.length).toBeGreaterThan(3);
    expect(block.querySelectorAll("b, script")).toHaveLength(0);
    const pieces = [...block.children];
    for (const piece of pieces) expect([...piece.childNodes].map((n) => n.nodeType)).toEqual([Node.TEXT_NODE]);
    for (const piece of pieces.slice(0, -1)) expect(piece.textContent!.endsWith("\n")).toBe(true);
  });

  it("a long text without line ends shows its start in the first frame, cut between characters, and all of it after the next frame", async () => {
    const text = "x\u{1F600}e\u0301".repeat(50_000);
    await mount("#preview/a.txt", [item("a.txt")]);
    await answer(pending("read_stash_text")[0], text);
    const block = body().querySelector("pre")!;
    const first = block.textContent!;
    expect(block.getAttribute("aria-busy")).toBe("true");
    expect(first.length).toBeLessThanOrEqual(2 * FIRST_BLOCK_CHARS);
    expect(first.length).toBeGreaterThan(2 * FIRST_BLOCK_CHARS - 5);
    expect(text.startsWith(first)).toBe(true);
    // What is left begins with a whole character: no half of the emoji, no mark without its letter.
    expect(["x", "\u{1F600}", "e\u0301"].some((c) => text.startsWith(c, first.length))).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(block.hasAttribute("aria-busy")).toBe(false);
    expect(block.textContent).toBe(text);
    expect([...block.childNodes].map((n) => n.nodeType)).toEqual([Node.TEXT_NODE]);
  });

  it.each([
    ["with its preview", "line", "line\n\n…"],
    ["empty", "", ""],
  ])("a snippet without a staged copy shows its preview at once, %s", async (_, preview, shown) => {
    await mount("#preview/s", [item("s", { kind: "text", stagedPath: null, preview })]);
    expect(pending("read_stash_text")).toHaveLength(0);
    expect(body().querySelector("pre")?.textContent).toBe(shown);
  });

  it("an HTML file goes into a frame that is granted nothing", async () => {
    await mount("#preview/p.html", [item("p.html")]);
    await answer(pending("read_stash_text")[0], '<script>parent.x=1</script><form action="http://e.x"></form>');
    const frame = body().querySelector("iframe")!;
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.getAttribute("srcdoc")).toBe(`<html><head>${POLICY}</head><body><form action="http://e.x"></form></body></html>`);
    expect(frame.getAttribute("title")).toBe("p.html");
    expect(frame.hasAttribute("src")).toBe(false);
    expect(body().querySelector("script, form")).toBeNull();
  });

  it("links in an HTML file lose their targets and keep their text", async () => {
    await mount("#preview/p.html", [item("p.html")]);
    await answer(pending("read_stash_text")[0], '<p>see <a href="http://e.x/" ping="http://e.x/p" target="_top">here</a></p>');
    const doc = new DOMParser().parseFromString(body().querySelector("iframe")!.getAttribute("srcdoc")!, "text/html");
    expect(doc.body.innerHTML).toBe('<p>see <a target="_top">here</a></p>');
  });

  it.each([
    ["no link", "<p>plain</p>", `<html><head>${POLICY}</head><body><p>plain</p></body></html>`],
    [
      "a link and an area",
      '<!doctype html><a href="x">a</a><map><area href="y"></map>',
      `<!DOCTYPE html><html><head>${POLICY}</head><body><a>a</a><map><area></map></body></html>`,
    ],
    [
      "an SVG link",
      '<svg><a xlink:href="http://e.x/"><text>t</text></a><a href="http://e.x/">u</a></svg>',
      `<html><head>${POLICY}</head><body><svg><a><text>t</text></a><a>u</a></svg></body></html>`,
    ],
    [
      "a legacy doctype, which keeps its mode",
      '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN"><p>q',
      `<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN"><html><head>${POLICY}</head><body><p>q</p></body></html>`,
    ],
    ["a document already made inert", `<html><head>${POLICY}</head><body>x</body></html>`, `<html><head>${POLICY}</head><body>x</body></html>`],
  ])("inertHtml of %s", (_, html, out) => {
    expect(inertHtml(html)).toBe(out);
    expect(inertHtml(out)).toBe(out);
  });

  // What a page fetches or connects to by itself, without a script or a click, which the content
  // policy does not cover everywhere.
  const hostile = (o: string) => [
    `<link rel="preconnect" href="${o}/">`,
    `<link rel="dns-prefetch" href="${o}/">`,
    `<link rel="prefetch" href="${o}/prefetch">`,
    `<link rel="preload" as="fetch" href="${o}/preload">`,
    `<link rel="modulepreload" href="${o}/module.js">`,
    `<link rel="prerender" href="${o}/prerender">`,
    `<link rel="compression-dictionary" href="${o}/dictionary">`,
    `<link rel="  Stylesheet\tPRECONNECT " href="${o}/mixed">`,
    `<meta http-equiv="refresh" content="0;url=${o}/refresh">`,
    `<meta http-equiv=" Refresh " content="1">`,
    `<script type="speculationrules">{"prefetch":[{"source":"list","urls":["${o}/rules"]}]}</script>`,
    `<img src="data:," attributionsrc="${o}/attribution">`,
    `<a href="${o}/a" ping="${o}/ping">a</a>`,
  ];

  it.each(hostile("http://127.0.0.1:9").map((html) => [html]))("inertHtml takes out %s", (html) => {
    const out = inertHtml(`<!doctype html><head>${html}</head><body><p>kept</p>${html}</body>`);
    expect(out).not.toContain("127.0.0.1");
    const doc = new DOMParser().parseFromString(out, "text/html");
    expect(doc.head.firstElementChild?.outerHTML).toBe(POLICY);
    expect(doc.querySelectorAll("meta")).toHaveLength(1);
    expect(doc.querySelectorAll("link, script, [ping], [attributionsrc], a[href]")).toHaveLength(0);
    expect(doc.body.querySelector("p")?.textContent).toBe("kept");
  });

  it.each([
    ["a template, which can become a shadow tree", (h: string) => `<template shadowrootmode="open">${h}</template>`],
    ["a frame's own document", (h: string) => `<iframe srcdoc="${h.replaceAll("&", "&amp;").replaceAll('"', "&quot;")}"></iframe>`],
    ["a frame in a frame", (h: string) => `<iframe srcdoc="&lt;iframe srcdoc='${h.replaceAll("&", "&amp;amp;").replaceAll('"', "&amp;quot;")}'&gt;&lt;/iframe&gt;"></iframe>`],
  ])("inertHtml reaches into %s", (_, wrap) => {
    for (const html of hostile("http://127.0.0.1:9")) {
      const out = inertHtml(`<p>kept</p>${wrap(html)}`);
      expect(out).not.toContain("127.0.0.1");
      expect(out).toContain("kept");
    }
  });

  it("inertHtml leaves frames nested too deep empty", () => {
    let html = '<link rel="preconnect" href="http://127.0.0.1:9/">';
    for (let i = 0; i < 8; i += 1) html = `<iframe srcdoc="${html.replaceAll("&", "&amp;").replaceAll('"', "&quot;")}"></iframe>`;
    expect(inertHtml(html)).not.toContain("127.0.0.1");
  });

  it.each([
    ["its preview as text, without the mark", "<b>excerpt</b>", "<b>excerpt</b>", "pre"],
    ["the information card", null, "p.htmlUnknown type · 0 B", "[data-card=info]"],
  ])("an HTML file that cannot be read shows %s", async (_, preview, text, selector) => {
    await mount("#preview/p.html", [item("p.html", { preview })]);
    await answer(pending("read_stash_text")[0], "path outside staging root", false);
    expect(body().querySelector(selector)).not.toBeNull();
    expect(body().textContent).toBe(text);
  });

  it.each([
    ["the picture", true, "img"],
    ["the information card", false, "[data-card=info]"],
  ])("a native preview shows %s", async (_, ok, selector) => {
    await mount("#preview/r.pdf", [item("r.pdf")]);
    const [native] = pending("get_native_preview_data_uri");
    expect(native.args).toEqual({ path: "/stage/r.pdf", targetPx: 768 });
    await answer(native, ok ? "data:image/png;base64,AAAA" : "no preview available", ok);
    expect(body().querySelector(selector)).not.toBeNull();
    if (ok) expect(body().querySelector("img")?.getAttribute("src")).toBe("data:image/png;base64,AAAA");
  });

  it("an image shows its stored preview, never its staged file", async () => {
    await mount("#preview/p.png", [item("p.png", { kind: "image", preview: "data:image/png;base64,BB" })]);
    const img = body().querySelector("img")!;
    expect(img.getAttribute("src")).toBe("data:image/png;base64,BB");
    expect(img.getAttribute("alt")).toBe("p.png");
    expect(fake.calls.map((c) => c.name)).not.toContain("read_stash_text");
  });
});

describe("stale replies", SLOW, () => {
  it("a lookup for an earlier id is dropped", async () => {
    await mount("#preview/one");
    await send("quick-preview-show", "two");
    const [first, second] = pending("get_stash_items");
    await answer(second, [item("one"), item("two")]);
    await answer(first, [item("one"), item("two")]);
    expect(header()).toBe("two");
  });

  it("the previous item stays on screen until the new lookup answers", async () => {
    await mount("#preview/one");
    await answer(pending("get_stash_items")[0], [item("one"), item("two")]);
    await send("quick-preview-show", "two");
    expect(header()).toBe("one");
    await answer(pending("get_stash_items")[1], [item("one"), item("two")]);
    expect(header()).toBe("two");
  });

  it("a read for an earlier item is dropped", async () => {
    await mount("#preview/one.txt", [item("one.txt"), item("two.txt")]);
    await send("quick-preview-show", "two.txt");
    const [oldRead, newRead] = pending("read_stash_text");
    await answer(newRead, "second");
    await answer(oldRead, "first");
    expect(body().textContent).toBe("second");
  });

  it("a new staged path starts a new read and drops the old one", async () => {
    await mount("#preview/a.txt", [item("a.txt")]);
    await send("stash-changed", [item("a.txt", { stagedPath: "/stage/converted/a.txt" })]);
    const [oldRead, newRead] = pending("read_stash_text");
    expect(newRead.args.path).toBe("/stage/converted/a.txt");
    expect(body().textContent).toBe("Loading…");
    await answer(oldRead, "old");
    expect(body().textContent).toBe("Loading…");
    await answer(newRead, "new");
    expect(body().textContent).toBe("new");
  });

  it("a read that answers after the view went changes nothing", async () => {
    await mount("#preview/a.txt", [item("a.txt")]);
    cleanup();
    await answer(pending("read_stash_text")[0], "late");
    expect(document.querySelector("main")).toBeNull();
  });

  it("removing the item shows the message; undoing brings it back", async () => {
    await mount("#preview/a.bin", [item("a.bin"), item("b.bin")]);
    await send("stash-changed", [item("b.bin")]);
    expect(body().textContent).toBe("This item is no longer in the stash.");
    expect(header()).toBe("Preview unavailable");
    await send("stash-changed", [item("b.bin"), item("a.bin")]);
    expect(header()).toBe("a.bin");
    expect(body().textContent).toBe("a.binUnknown type · 0 B");
  });
});

describe("closing", SLOW, () => {
  it.each([
    ["Escape", () => fireEvent.keyDown(document.body, { key: "Escape" })],
    ["Space", () => fireEvent.keyDown(document.body, { key: " " })],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Close preview" }))],
  ])("%s hides the window", async (_, press) => {
    await mount("#preview/a.txt", [item("a.txt")]);
    press();
    expect(fake.windowOps).toEqual(["hide"]);
  });

  it("Space does not scroll the text", async () => {
    await mount("#preview/a.txt", [item("a.txt")]);
    const event = new KeyboardEvent("keydown", { key: " ", cancelable: true, bubbles: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  it("the card takes the focus when the view is mounted", async () => {
    await mount("#preview/a.txt", [item("a.txt")]);
    expect(document.activeElement?.classList.contains("material-card")).toBe(true);
  });
});
