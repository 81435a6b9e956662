// Each route of the built page under the host's policy in Chromium, with a fake bridge.
import { describe, expect, it } from "vitest";
import { CHROMIUM, coreReplies as replies, haveChromium, openPage, usePageSuite } from "./harness";

if (!haveChromium) {
  console.warn(`browser page tests skipped: no Chromium at ${CHROMIUM} (scripts/setup --test installs it)`);
}

describe.skipIf(!haveChromium)("the page in Chromium", () => {
  const suite = usePageSuite();

  it.each([
    ["", "main", "settings"],
    ["#notifications", "notifications", "notifications"],
    ["#search", "stash-search", "search"],
    ["#preview/item-1", "quick-preview", "preview"],
  ])("%j renders the %s window's view with no error and no policy violation", async (hash, label, view) => {
    const run = await openPage(suite.browser, suite.server, hash, { label, replies });
    await run.page.locator(`#root > [data-view="${view}"]`).waitFor({ state: "attached", timeout: 20_000 });
    await run.page.waitForLoadState("load");
    const fake = await run.fake();
    expect(fake.violations).toEqual([]);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 60_000);

  // The hash is compared exactly: near misses get the settings view.
  it.each([
    ["#search/x", "settings"],
    ["#previewx", "settings"],
    ["#Search", "settings"],
    ["#preview", "preview"],
    ["#", "settings"],
  ])("%j picks the %s view", async (hash, view) => {
    const run = await openPage(suite.browser, suite.server, hash, { label: "main", replies });
    await run.page.locator("#root > [data-view]").waitFor({ state: "attached", timeout: 20_000 });
    expect(await run.page.locator("#root > [data-view]").getAttribute("data-view")).toBe(view);
    await run.page.close();
  }, 40_000);

  it("the settings window shows its header and is shown and focused", async () => {
    const run = await openPage(suite.browser, suite.server, "", { label: "main", replies });
    await run.page.getByText("v0.3.1").waitFor({ timeout: 20_000 });
    await expect.poll(async () => (await run.fake()).windowOps).toEqual(["show", "setFocus"]);
    expect(await run.page.locator('[data-view="settings"] .material-card > header').innerText()).toMatch(/Quorvantel\s*v0\.3\.1\s*Idle/);
    const logo = run.page.locator('[data-view="settings"] .material-card > header img');
    await expect.poll(() => logo.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);

    await run.send("activation-event", { phase: "dragging", trigger: null, cursorX: 0, cursorY: 0 });
    await expect.poll(() => run.page.getByRole("status").innerText()).toBe("Dragging");
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 60_000);

  it("the settings view's first frame is out before the animation library is asked for", async () => {
    // Told in a task after the frame that first shows the tab row: that frame is out by then.
    const watch = `(() => {
      window.__firstFrame = new Promise((resolve) => {
        const seen = new MutationObserver(() => {
          if (!document.querySelector('[role="tablist"]')) return;
          seen.disconnect();
          requestAnimationFrame(() => {
            const c = new MessageChannel();
            c.port1.onmessage = () => resolve(performance.now());
            c.port2.postMessage(0);
          });
        });
        seen.observe(document, { subtree: true, childList: true });
      });
    })();`;
    const run = await openPage(suite.browser, suite.server, "", { label: "main", replies }, watch);
    const painted = await run.page.evaluate(() => (window as unknown as { __firstFrame: Promise<number> }).__firstFrame);
    const asked = () =>
      run.page.evaluate(() =>
        performance
          .getEntriesByType("resource")
          .filter((e) => /\/assets\/motion-[^/]*\.js$/.test(e.name))
          .map((e) => e.startTime),
      );
    await expect.poll(asked, { timeout: 20_000 }).toHaveLength(1);
    expect((await asked())[0]).toBeGreaterThan(painted);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 60_000);

  it("the search card keeps no clip once it has opened out of its notch, so its shadow shows", async () => {
    const run = await openPage(suite.browser, suite.server, "#search", { label: "stash-search", replies });
    const card = run.page.locator(".qv-notch-reveal");
    await card.waitFor({ state: "attached", timeout: 20_000 });
    await card.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
    const after = await card.evaluate((el) => ({ clip: getComputedStyle(el).clipPath, shadow: getComputedStyle(el).boxShadow, opacity: getComputedStyle(el).opacity }));
    expect(after).toMatchObject({ clip: "none", opacity: "1" });
    expect(after.shadow).not.toBe("none");
    await run.page.close();
  }, 40_000);

  it("the overlay is click-through, and a later hash change keeps the settings view", async () => {
    const overlay = await openPage(suite.browser, suite.server, "#notifications", { label: "notifications", replies });
    await expect.poll(async () => (await overlay.fake()).windowOps).toContain("setIgnoreCursorEvents:true");
    await overlay.page.close();

    const settings = await openPage(suite.browser, suite.server, "", { label: "main", replies });
    await settings.page.locator('[data-view="settings"]').waitFor({ state: "attached" });
    await settings.page.evaluate(() => {
      window.location.hash = "#search";
    });
    await settings.page.waitForTimeout(100);
    expect(await settings.page.locator("#root > [data-view]").getAttribute("data-view")).toBe("settings");
    await settings.page.close();
  }, 60_000);

  it("the policy blocks what the page never does: an inline script", async () => {
    const run = await openPage(suite.browser, suite.server, "", { label: "main", replies });
    await run.page.locator('[data-view="settings"]').waitFor({ state: "attached" });
    const ran = await run.page.evaluate(async () => {
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.body.append(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return (window as unknown as { __inlineRan?: boolean }).__inlineRan === true;
    });
    expect(ran).toBe(false);
    expect((await run.fake()).violations.some((v) => v.startsWith("script-src"))).toBe(true);
    await run.page.close();
  }, 60_000);
});
