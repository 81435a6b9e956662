// A long text file in the quick preview, in Chromium: the page lays it out piece by piece, and
// still it is selected, copied, found and laid out as the one text it is.
import { describe, expect, it } from "vitest";
import { stashItem } from "../support/stashItems";
import { CHROMIUM, coreReplies, haveChromium, type PageRun, usePageSuite } from "./harness";

if (!haveChromium) console.warn(`preview text tests skipped: no Chromium at ${CHROMIUM}`);

// Blank lines, CRLF line ends, tabs, a line far longer than a piece, astral and right-to-left
// characters, and two line ends at the end.
const lines: string[] = [];
for (let i = 0; i < 1500; i += 1) {
  if (i % 9 === 0) lines.push("");
  else lines.push(`${i}\tentry ${"word ".repeat(i % 37)}${i % 13 === 0 ? "\r" : ""}`);
  if (i === 700) lines.push(`${"long-".repeat(6000)}end`);
}
lines.push("last \u{1F600} \u05D0\u05D1\u05D2 line-marker-zz");
const TEXT = `${lines.join("\n")}\n\n`;

const replies = {
  ...coreReplies,
  get_stash_items: { value: [stashItem("notes.txt", { id: "item-1", kind: "text", sizeBytes: TEXT.length })] },
  read_stash_text: { value: TEXT },
};

const PRE = "main pre[data-text]";

/** The text as one text node in a block styled as the preview's, next to it: what the pieces must match. */
function addReference(run: PageRun): Promise<void> {
  return run.page.evaluate(
    ([selector, text]) => {
      const pre = document.querySelector(selector) as HTMLElement;
      const ref = pre.cloneNode(false) as HTMLElement;
      ref.removeAttribute("data-text");
      ref.id = "reference";
      ref.textContent = text;
      pre.after(ref);
    },
    [PRE, TEXT] as const,
  );
}

describe.skipIf(!haveChromium)("a long text in the quick preview", () => {
  const suite = usePageSuite();

  async function open(): Promise<PageRun> {
    const run = await suite.open("#preview/item-1", { label: "quick-preview", replies });
    // The first pieces come in the first frame, the rest in a task after it.
    await run.page.locator(`${PRE}:not([aria-busy])`).waitFor({ timeout: 20_000 });
    expect(await run.page.locator(`${PRE} > *`).count()).toBeGreaterThan(3);
    expect(await run.page.locator(PRE).evaluate((pre, text) => pre.textContent === text, TEXT)).toBe(true);
    return run;
  }

  it("is copied as the text in one piece is", async () => {
    const run = await open();
    await run.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: suite.server.origin });
    await addReference(run);
    const copy = async (selector: string) => {
      await run.page.evaluate((s) => getSelection()!.selectAllChildren(document.querySelector(s)!), selector);
      await run.page.keyboard.press("Control+C");
      return run.page.evaluate(() => navigator.clipboard.readText());
    };
    const copied = await copy(PRE);
    const reference = await copy("#reference");
    expect(copied.length).toBeGreaterThan(TEXT.length - 3);
    expect(copied === reference).toBe(true);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 60_000);

  it("lays out as the text in one piece does, once every piece is laid out", async () => {
    const run = await open();
    await addReference(run);
    const heights = await run.page.evaluate((selector) => {
      const pre = document.querySelector(selector) as HTMLElement;
      for (const piece of pre.children) (piece as HTMLElement).style.contentVisibility = "visible";
      return [pre.scrollHeight, (document.getElementById("reference") as HTMLElement).scrollHeight];
    }, PRE);
    expect(heights[0]).toBe(heights[1]);
    await run.page.close();
  }, 60_000);

  it("scrolled to the end, shows the last line", async () => {
    const run = await open();
    // As a user keeps scrolling down: guessed heights become real ones as pieces come into view.
    await expect
      .poll(
        () =>
          run.page.evaluate((selector) => {
            const pre = document.querySelector(selector) as HTMLElement;
            pre.scrollTop = pre.scrollHeight;
            const box = pre.getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(pre.lastElementChild!);
            const rects = [...range.getClientRects()].filter((r) => r.height > 0);
            const last = rects[rects.length - 1];
            return last !== undefined && last.top >= box.top && last.bottom <= box.bottom;
          }, PRE),
        { timeout: 20_000 },
      )
      .toBe(true);
    await run.page.close();
  }, 60_000);

  it("finds a word of the last line before anything scrolled there", async () => {
    const run = await open();
    const found = await run.page.evaluate(() => (window as unknown as { find(s: string): boolean }).find("line-marker-zz"));
    expect(found).toBe(true);
    expect(await run.page.evaluate(() => getSelection()!.toString())).toBe("line-marker-zz");
    await run.page.close();
  }, 60_000);
});
