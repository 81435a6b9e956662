// Untrusted item contents in Chromium under the host's policy: an HTML file is shown without
// running or sending anything, and text and toast titles holding markup stay text. A bait
// server on 127.0.0.1 counts every connection the page or its frame makes to it.
import { createServer, type Server } from "node:http";
import { type AddressInfo, createServer as createListener } from "node:net";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { prefsWith } from "../support/preferences";
import { CHROMIUM, haveChromium, launch, openPage, type PageServer, releaseBuild, servePage, suiteBuild } from "./harness";

if (!haveChromium) console.warn(`hostile item tests skipped: no Chromium at ${CHROMIUM}`);

function item(name: string, kind: string, preview: string | null = null) {
  return {
    id: "item-1",
    kind,
    name,
    sizeBytes: 10,
    path: null,
    stagedPath: `/stage/${name}`,
    preview,
    mimeType: null,
    selected: false,
    stagedAt: 0,
    missing: false,
  };
}

const common = {
  get_preferences: { value: prefsWith(0.94) },
  get_system_accent: { value: { r: 10, g: 132, b: 255 } },
};

describe.skipIf(!haveChromium)("hostile item contents in Chromium", () => {
  let build: Awaited<ReturnType<typeof suiteBuild>> | undefined;
  let server: PageServer;
  let browser: Browser;
  let bait: Server;
  let baitOrigin = "";
  const hits: string[] = [];

  beforeAll(async () => {
    build = await suiteBuild();
    server = await servePage(build.dist);
    browser = await launch();
    bait = createServer((request, response) => {
      hits.push(`${request.method} ${request.url}`);
      response.writeHead(200, { "Content-Type": "text/html" }).end("<p>reached</p>");
    });
    bait.on("connection", () => hits.push("connection"));
    await new Promise<void>((resolve) => bait.listen(0, "127.0.0.1", resolve));
    baitOrigin = `http://127.0.0.1:${(bait.address() as AddressInfo).port}`;
  }, 300_000);

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    await new Promise<void>((resolve) => (bait ? bait.close(() => resolve()) : resolve()));
    releaseBuild(build);
  });

  beforeEach(() => {
    hits.length = 0;
  });

  const hostileHtml = (o: string) => `<!doctype html><html><head>
<link rel="stylesheet" href="${o}/style.css"><meta http-equiv="refresh" content="0;url=${o}/refresh">
</head><body>
<script>document.body.setAttribute("data-ran", "1"); fetch("${o}/fetch"); navigator.sendBeacon("${o}/beacon");
  try { parent.qvBridge.emit("dock-notify", { kind: "info", title: "from frame" }); } catch (e) {}
  try { parent.qvBridge.invoke("open_file_path", { path: "/etc/passwd" }); } catch (e) {}
  parent.postMessage("ran", "*");</script>
<script>window.open("${o}/open"); top.location = "${o}/top";</script>
<form id="f" action="${o}/form" method="post"><input name="a" value="b"><button id="send" type="submit">Send</button></form>
<img src="${o}/image.png" onerror="document.body.setAttribute('data-ran', '1')">
<a id="link" href="${o}/link">plain link</a>
<a id="blank" href="${o}/blank" target="_blank">new window</a>
<a id="top" href="${o}/top-link" target="_top">whole window</a>
<button id="js" onclick="document.body.setAttribute('data-ran', '1')">handler</button>
</body></html>`;

  it("an HTML file runs nothing, sends nothing and opens nothing", async () => {
    const run = await openPage(browser, server, "#preview/item-1", {
      label: "quick-preview",
      replies: {
        ...common,
        get_stash_items: { value: [item("page.html", "file")] },
        read_stash_text: { value: hostileHtml(baitOrigin) },
      },
    });
    const popups: string[] = [];
    run.page.context().on("page", (p) => popups.push(p.url()));
    await run.page.evaluate(() => {
      window.addEventListener("message", (e) => ((window as unknown as { __got: unknown[] }).__got ??= []).push(e.data));
    });
    const frameElement = run.page.locator("iframe");
    await frameElement.waitFor({ timeout: 20_000 });
    expect(await frameElement.getAttribute("sandbox")).toBe("");
    const frame = run.page.frameLocator("iframe");
    await frame.locator("#send").waitFor({ timeout: 20_000 });
    for (const id of ["#send", "#link", "#blank", "#top", "#js"]) {
      await frame.locator(id).click({ timeout: 20_000, noWaitAfter: true });
    }
    await run.page.waitForTimeout(1500);

    expect(hits).toEqual([]);
    expect(popups).toEqual([]);
    expect(run.page.url()).toBe(`${server.origin}/index.html#preview/item-1`);
    expect(await run.page.evaluate(() => (window as unknown as { __got?: unknown[] }).__got ?? [])).toEqual([]);
    const state = await run.fake();
    expect([...new Set(state.calls.map((c) => c.name))].sort()).toEqual(["get_preferences", "get_stash_items", "get_system_accent", "read_stash_text"]);
    expect(state.emitted).toEqual([]);
    expect(state.windowOps).toEqual([]);
    // The frame's document, when it is still there, never saw its own scripts run.
    const ran = await frame
      .locator("body[data-ran]")
      .count()
      .catch(() => 0);
    expect(ran).toBe(0);
    await run.page.close();
  }, 120_000);

  it("an HTML file's link hints, timed refresh and pings open no connection", async () => {
    // Plain listeners that count what they accept: a hint connects without sending a request.
    const listen = async () => {
      const accepted = { count: 0 };
      const listener = createListener((socket) => {
        accepted.count += 1;
        socket.destroy();
      });
      await new Promise<void>((resolve) => listener.listen(0, "127.0.0.1", resolve));
      return { accepted, listener, origin: `http://127.0.0.1:${(listener.address() as AddressInfo).port}` };
    };
    const [tracker, control] = [await listen(), await listen()];
    const hints = (o: string) => `<link rel="preconnect" href="${o}/"><link rel="dns-prefetch" href="${o}/">
<link rel="prefetch" href="${o}/prefetch"><link rel="preload" as="fetch" href="${o}/preload">
<link rel="modulepreload" href="${o}/module.js"><link rel="prerender" href="${o}/prerender">
<meta http-equiv="refresh" content="0;url=${o}/refresh">
<script type="speculationrules">{"prefetch":[{"source":"list","urls":["${o}/rules"]}]}</script>`;
    try {
      const run = await openPage(browser, server, "#preview/item-1", {
        label: "quick-preview",
        replies: {
          ...common,
          get_stash_items: { value: [item("page.html", "file")] },
          read_stash_text: { value: `<!doctype html><html><head>${hints(tracker.origin)}</head><body><p id="kept">kept</p>
<a href="${tracker.origin}/a" ping="${tracker.origin}/ping">a</a><img src="data:," attributionsrc="${tracker.origin}/attribution">
<div><template shadowrootmode="open">${hints(tracker.origin)}<p>shadow</p></template></div>
<iframe srcdoc="${hints(tracker.origin).replaceAll("&", "&amp;").replaceAll('"', "&quot;")}"></iframe></body></html>` },
        },
      });
      await run.page.frameLocator("iframe").locator("#kept").waitFor({ timeout: 20_000 });
      // The same hints in an open page, made after the preview's: once they connect, the preview's
      // would have too.
      const other = await browser.newPage();
      await other.setContent(`<html><head>${hints(control.origin)}</head><body><img src="${control.origin}/image"></body></html>`);
      await expect.poll(() => control.accepted.count, { timeout: 20_000 }).toBeGreaterThan(0);
      expect(tracker.accepted.count).toBe(0);
      expect(hits).toEqual([]);
      await other.close();
      await run.page.close();
    } finally {
      for (const { listener } of [tracker, control]) await new Promise<void>((resolve) => listener.close(() => resolve()));
    }
  }, 120_000);

  it("a text file holding markup shows it as text", async () => {
    const markup = `<img src="${baitOrigin}/text.png"><b>bold</b><script>document.title="ran"</script>`;
    const run = await openPage(browser, server, "#preview/item-1", {
      label: "quick-preview",
      replies: {
        ...common,
        get_stash_items: { value: [{ ...item("<i>name</i>.txt", "text"), preview: markup }] },
        read_stash_text: { value: markup },
      },
    });
    const block = run.page.locator("main pre");
    await block.waitFor({ timeout: 20_000 });
    expect(await block.textContent()).toBe(markup);
    expect(await run.page.locator("main img, main b, main script, header i").count()).toBe(0);
    expect(await run.page.locator("header [data-title]").textContent()).toBe("<i>name</i>.txt");
    await run.page.waitForTimeout(300);
    expect(await run.page.title()).toBe("Quorvantel");
    expect(hits).toEqual([]);
    await run.page.close();
  }, 60_000);

  it("a toast title and message holding markup show as text", async () => {
    const run = await openPage(browser, server, "#notifications", { label: "notifications", replies: common });
    await run.page.locator('[data-view="notifications"]').waitFor({ state: "attached", timeout: 20_000 });
    await expect.poll(async () => (await run.fake()).listeners["dock-notify"] ?? 0).toBe(1);
    const title = `<img src="${baitOrigin}/toast.png" onerror="document.title='ran'"><b>Saved</b>`;
    const message = `<a href="${baitOrigin}/m">click</a>`;
    await run.send("dock-notify", { kind: "info", title, message });
    const toast = run.page.locator("[data-toast]");
    await toast.waitFor({ timeout: 20_000 });
    expect(await toast.locator("[data-line]").allTextContents()).toEqual([title, message]);
    expect(await toast.locator("img, b, a").count()).toBe(0);
    await run.send("conversion-progress", {
      jobId: "j",
      completed: 0,
      total: 1,
      currentName: `<img src="${baitOrigin}/name.png">`,
      phase: "started",
      message: null,
      deltaBytes: null,
    });
    await run.page.locator('[data-toast="progress-j"]').waitFor({ timeout: 20_000 });
    expect(await run.page.locator('[data-toast="progress-j"]').textContent()).toContain(`<img src="${baitOrigin}/name.png">`);
    await run.page.waitForTimeout(300);
    expect(await run.page.locator("[data-toast] img").count()).toBe(0);
    expect(await run.page.title()).toBe("Quorvantel");
    expect(hits).toEqual([]);
    // Set on every change of the count: shown once, then taken while toasts show.
    const ops = (await run.fake()).windowOps.filter((op, i, all) => op !== all[i - 1]);
    expect(ops).toEqual(["setIgnoreCursorEvents:true", "setIgnoreCursorEvents:false"]);
    await run.page.close();
  }, 60_000);

  it("a search row's name holding markup shows as text", async () => {
    const name = `<img src="${baitOrigin}/row.png">.png`;
    const run = await openPage(browser, server, "#search", {
      label: "stash-search",
      replies: { ...common, get_stash_items: { value: [item(name, "image")] } },
    });
    const option = run.page.getByRole("option");
    await option.waitFor({ timeout: 20_000 });
    expect(await option.textContent()).toBe(`${name}10 B`);
    expect(await option.locator("img").count()).toBe(0);
    await run.page.waitForTimeout(300);
    expect(hits).toEqual([]);
    await run.page.close();
  }, 60_000);
});
