// The search list's row motion in Chromium: what moves, fades in and fades out when the stash
// changes under the list, read in the same task as the change so a loaded machine cannot miss it.
import { describe, expect, it } from "vitest";
import type { StashItem } from "../../src/bridge/records";
import { prefsWith } from "../support/preferences";
import { stashItem } from "../support/stashItems";
import { CHROMIUM, coreReplies, haveChromium, usePageSuite } from "./harness";

if (!haveChromium) console.warn(`search row tests skipped: no Chromium at ${CHROMIUM}`);

const named = (names: string[]) => names.map((name) => stashItem(name, { sizeBytes: 2048 }));
const five = named(["a.txt", "b.txt", "c.txt", "d.txt", "e.txt"]);
const reduced = { ...prefsWith(0.94), general: { ...prefsWith(0.94).general, reducedMotion: true } };

interface Seen {
  names: string[];
  copies: string[];
  fadedIn: string[];
  slid: string[];
}

describe.skipIf(!haveChromium)("search rows in Chromium", () => {
  const suite = usePageSuite();

  it.each([
    ["a put-back", five, five.filter((i) => i.name !== "b.txt"), prefsWith(0.94), { copies: ["b.txt"], fadedIn: [], slid: ["c.txt", "d.txt", "e.txt"] }],
    ["a new item on top", five, [...named(["new.txt"]), ...five], prefsWith(0.94), { copies: [], fadedIn: ["new.txt"], slid: five.map((i) => i.name) }],
    ["a new item at the end", five, [...five, ...named(["z.txt"])], prefsWith(0.94), { copies: [], fadedIn: ["z.txt"], slid: [] }],
    ["a whole new list", five, named(["p.txt", "q.txt", "r.txt", "s.txt"]), prefsWith(0.94), { copies: [], fadedIn: [], slid: [] }],
    ["a put-back with reduced motion", five, five.slice(1), reduced, { copies: [], fadedIn: [], slid: [] }],
  ] as [string, StashItem[], StashItem[], ReturnType<typeof prefsWith>, Omit<Seen, "names">][])(
    "%s",
    async (_, before, after, prefs, expected) => {
      const run = await suite.open("#search", {
        label: "stash-search",
        replies: { ...coreReplies, get_preferences: { value: prefs }, get_stash_items: [{ value: before }, { value: after }] },
      });
      await run.page.getByRole("option", { name: "a.txt" }).waitFor({ timeout: 20_000 });
      // The card's own reveal and the page's first frames are over.
      await run.page.waitForTimeout(600);
      const watch = run.page.evaluate(
        () =>
          new Promise<Seen>((resolve) => {
            const area = document.querySelector('[role="listbox"]')!.parentElement!;
            const name = (row: Element) => row.querySelector("span > span")?.textContent ?? "";
            const seen = new MutationObserver(() => {
              seen.disconnect();
              const rows = [...area.querySelectorAll('[role="option"]')];
              const moving = (row: Element, what: "opacity" | "transform") =>
                row.getAnimations().some((a) => (a.effect as KeyframeEffect).getKeyframes().some((k) => what in k));
              resolve({
                names: rows.map(name),
                copies: [...area.querySelectorAll('li[aria-hidden="true"]')].map(name),
                fadedIn: rows.filter((r) => moving(r, "opacity")).map(name),
                slid: rows.filter((r) => !moving(r, "opacity") && moving(r, "transform")).map(name),
              });
            });
            seen.observe(area, { subtree: true, childList: true, characterData: true });
          }),
      );
      await run.send("stash-changed", null);
      const seen = await watch;
      expect(seen).toEqual({ names: after.map((i) => i.name), ...expected });
      // The copies leave once faded, and were never options.
      await run.page.waitForFunction(() => document.querySelectorAll('li[aria-hidden="true"]').length === 0, null, { timeout: 5_000 });
      expect(await run.page.getByRole("option").count()).toBe(after.length);
      expect(run.errors).toEqual([]);
      await run.page.close();
    },
    60_000,
  );

  it("a row filled with another item by a new query shows that item's glyph", async () => {
    const run = await suite.open("#search", {
      label: "stash-search",
      replies: { ...coreReplies, get_stash_items: { value: named(["photo.png", "notes.md", "archive.zip"]) } },
    });
    await run.page.getByRole("option", { name: "archive.zip" }).waitFor({ timeout: 20_000 });
    const glyphs = () =>
      run.page.evaluate(() =>
        [...document.querySelectorAll('[role="option"]')].map((row) => [
          row.querySelector("span > span")?.textContent,
          getComputedStyle(row.querySelector("span > i")!).webkitMaskImage,
        ]),
      );
    const before = Object.fromEntries(await glyphs());
    expect(new Set(Object.values(before)).size).toBe(3);
    await run.page.getByRole("textbox").fill("zip");
    await run.page.getByRole("option").nth(1).waitFor({ state: "detached", timeout: 5_000 });
    expect(await glyphs()).toEqual([["archive.zip", before["archive.zip"]]]);
    await run.page.close();
  }, 60_000);
});
