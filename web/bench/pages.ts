// Page speed in Debian's Chromium: the production build served as the program serves it, with the
// tests' fake bridge. Prints what it measures against the budgets; asserts nothing. First renders
// are told beside the renderer alone drawing one element, measured in the same rounds: the
// machine's load moves both, the difference is the page's own.
//   npm --prefix web run bench
//   npm --prefix web run bench -- --only=preview    (just the 1 MiB text preview)
//   npm --prefix web run bench -- --only=search     (just the 5,000-item search measures)
//   npm --prefix web run bench -- --only=start      (the script's size, the four first renders, the restyle)
import { readdirSync, statSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import type { Browser } from "playwright-core";
import { BASELINE_ENTRY, buildBaselinePage, buildPage, CHROMIUM, coreReplies, haveChromium, launch, openPage, type PageServer, removeBuild, servePage } from "../test/browser/page-host";
import { prefsWith } from "../test/support/preferences";
import { stashItem } from "../test/support/stashItems";

const RUNS = 5;
const SCRIPT_BUDGET_KB = 600;
const FRAME_MS = 16;
// A first render may take this much longer than the renderer alone takes for one element.
const OVER_FLOOR_MS = 60;
const SETTINGS_OVER_FLOOR_MS = 120;
const LARGE_OVER_FLOOR_MS = 100;

// In the page before its script: a watch for the first frame that shows `selector`, times of
// typed keys, and "after the next paint" (a task posted from a frame callback runs once the
// frame is out). Times are the page's performance.now().
const probe = (selector: string) => `(() => {
  const after = (fn) => { const c = new MessageChannel(); c.port1.onmessage = () => fn(performance.now()); c.port2.postMessage(0); };
  const nextPaint = () => new Promise((resolve) => requestAnimationFrame(() => after(resolve)));
  const b = (window.__bench = { nextPaint, keys: [] });
  b.first = new Promise((resolve) => {
    const check = () => {
      if (!document.querySelector(${JSON.stringify(selector)})) return;
      seen.disconnect();
      const shown = performance.now();
      nextPaint().then((painted) => resolve({ shown, painted }));
    };
    const seen = new MutationObserver(check);
    seen.observe(document, { subtree: true, childList: true });
  });
  // A key: its handlers and their layout, read by a listener on the window after the page's
  // own (the window hears a bubbling event last), and the frame that draws the change, whose
  // animation frame is asked for there. A task posted on input waits until that frame is
  // out, so a "next paint" asked for from one counted a further frame.
  let down = 0;
  window.addEventListener("keydown", (e) => { down = e.timeStamp; }, true);
  window.addEventListener("input", () => {
    const t0 = down;
    document.body.offsetHeight;
    const work = performance.now() - t0;
    requestAnimationFrame(() => after((painted) => b.keys.push({ work, painted: painted - t0 })));
  });
})();`;

interface Stats {
  median: number;
  max: number;
}
function stats(values: number[]): Stats {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], max: sorted[sorted.length - 1] };
}
const ms = (v: number) => `${v.toFixed(1).padStart(6)} ms`;
function line(what: string, s: Stats, budget: number): void {
  const verdict = s.median <= budget ? "within" : "OVER";
  console.log(`${what.padEnd(46)} median ${ms(s.median)}  max ${ms(s.max)}  (budget ${budget} ms: ${verdict})`);
}
/** A first render beside the floor's, both medians of the same rounds. */
function overFloor(what: string, s: Stats, floor: Stats, budget: number): void {
  const over = s.median - floor.median;
  const verdict = over <= budget ? "within" : "OVER";
  const sign = over < 0 ? "-" : "+";
  console.log(
    `${what.padEnd(46)} median ${ms(s.median)}  max ${ms(s.max)}  floor ${sign}${Math.abs(over).toFixed(1).padStart(5)} ms, x${(s.median / floor.median).toFixed(2)}  (budget +${budget} ms: ${verdict})`,
  );
}

function scriptSizes(dist: string): void {
  const assets = join(dist, "assets");
  let total = 0;
  for (const name of readdirSync(assets).filter((n) => n.endsWith(".js"))) {
    const bytes = statSync(join(assets, name)).size;
    total += bytes;
    console.log(`script ${name.padEnd(39)} ${(bytes / 1024).toFixed(1).padStart(7)} KB`);
  }
  const verdict = total <= SCRIPT_BUDGET_KB * 1024 ? "within" : "OVER";
  console.log(`${"script, all of it (before compression)".padEnd(46)} ${(total / 1024).toFixed(1).padStart(7)} KB  (budget ${SCRIPT_BUDGET_KB} KB: ${verdict})`);
}

/** From the script's arrival to the first painted frame that shows `selector`, in one fresh page. */
async function firstRender(browser: Browser, server: PageServer, hash: string, label: string, replies: typeof coreReplies, selector: string): Promise<number> {
  const run = await openPage(browser, server, hash, { label, replies }, probe(selector));
  const t = await run.page.evaluate(async () => {
    const b = (window as unknown as { __bench: { first: Promise<{ painted: number }> } }).__bench;
    const { painted } = await b.first;
    // A module script runs once it is here and the document is parsed.
    const script = performance.getEntriesByType("resource").find((e) => e.name.endsWith(".js")) as PerformanceResourceTiming;
    const nav = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming;
    return painted - Math.max(script.responseEnd, nav.domInteractive);
  });
  await run.page.close();
  return t;
}

// Each window's own size, as the program opens it: layout and the card's backdrop blur (headless
// Chromium composites in software) cost by the area.
const WINDOW_SIZES: Record<string, { width: number; height: number }> = {
  main: { width: 560, height: 660 },
  notifications: { width: 340, height: 560 },
  "stash-search": { width: 560, height: 440 },
  "quick-preview": { width: 720, height: 540 },
};
const inWindow = (browser: Browser, label: string) => ({ newPage: () => browser.newPage({ viewport: WINDOW_SIZES[label] }) }) as Browser;

interface FirstRenderCase {
  what: string;
  hash: string;
  label: string;
  replies: typeof coreReplies;
  selector: string;
  budget: number;
}

/**
 * The floor and `cases` in turns, round after round, so that a change in the machine's load
 * falls on both; then each case's median beside the floor's.
 */
async function firstRenders(browser: Browser, server: PageServer, cases: FirstRenderCase[]): Promise<void> {
  const dist = await buildBaselinePage();
  const floorServer = await servePage(dist, BASELINE_ENTRY);
  const floor: number[] = [];
  const times = cases.map(() => [] as number[]);
  try {
    for (let round = 0; round < RUNS; round += 1) {
      floor.push(await firstRender(browser, floorServer, "", "main", coreReplies, '#root > [data-view="baseline"]'));
      for (const [i, c] of cases.entries()) times[i].push(await firstRender(inWindow(browser, c.label), server, c.hash, c.label, c.replies, c.selector));
    }
  } finally {
    await floorServer.close();
    removeBuild(dist);
  }
  const floorStats = stats(floor);
  console.log(`${"first render, renderer alone (one element)".padEnd(46)} median ${ms(floorStats.median)}  max ${ms(floorStats.max)}  (the floor)`);
  for (const [i, c] of cases.entries()) overFloor(c.what, stats(times[i]), floorStats, c.budget);
}

/** "preferences-changed" with the settings view up: to the restyled layout, and to its frame. */
async function restyle(browser: Browser, server: PageServer): Promise<{ work: Stats; frame: Stats }> {
  const run = await openPage(browser, server, "", { label: "main", replies: coreReplies }, probe('[data-view="settings"] header'));
  await run.page.getByText("v0.3.1").waitFor({ timeout: 20_000 });
  await run.page.waitForTimeout(500);
  const dark = { ...prefsWith(0.5), general: { ...prefsWith(0.5).general, theme: "dark", customAccent: [255, 55, 95] } };
  const light = { ...prefsWith(0.94), general: { ...prefsWith(0.94).general, theme: "light" } };
  const result = await run.page.evaluate(
    async ([records, rounds]) => {
      const w = window as unknown as {
        __bench: { nextPaint(): Promise<number> };
        __qvFake: { send(e: string, p: unknown): void };
      };
      const work: number[] = [];
      const frame: number[] = [];
      for (let i = 0; i < rounds; i += 1) {
        await w.__bench.nextPaint();
        // Each change arrives as a frame begins, so a quick one shows in that very frame. Sent
        // just after a frame instead, every change waited for the next one: a whole frame
        // that no page can take off.
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const frameOut = new Promise<number>((resolve) => {
          const c = new MessageChannel();
          c.port1.onmessage = () => resolve(performance.now());
          c.port2.postMessage(0);
        });
        const changed = new Promise<void>((resolve) => {
          const seen = new MutationObserver(() => {
            seen.disconnect();
            resolve();
          });
          seen.observe(document.documentElement, { attributes: true });
        });
        const t0 = performance.now();
        w.__qvFake.send("preferences-changed", records[i % 2]);
        await changed;
        // The new look's style and layout, done now rather than in the frame.
        getComputedStyle(document.body).backgroundColor;
        document.body.offsetHeight;
        const restyled = performance.now();
        work.push(restyled - t0);
        const out = await frameOut;
        // A change made after that frame shows in a later one.
        frame.push((out >= restyled ? out : await w.__bench.nextPaint()) - t0);
      }
      return { work, frame };
    },
    [[dark, light], 20] as const,
  );
  await run.page.close();
  return { work: stats(result.work), frame: stats(result.frame) };
}

const mib = "0123456789abcdef".repeat(4).concat("\n").repeat(Math.ceil(1_048_576 / 65)).slice(0, 1_048_576);
const previewReplies = {
  ...coreReplies,
  get_stash_items: { value: [stashItem("big.txt", { id: "item-1", kind: "text", sizeBytes: mib.length })] },
  read_stash_text: { value: mib },
};
const previewCase: FirstRenderCase = {
  what: "preview, 1 MiB text, first render",
  hash: "#preview/item-1",
  label: "quick-preview",
  replies: previewReplies,
  selector: "main pre[data-text]",
  budget: LARGE_OVER_FLOOR_MS,
};

// Minified text: one line, no line end in it.
const oneLine = "0123456789abcdef".repeat(65_536);
const previewLineCase: FirstRenderCase = {
  ...previewCase,
  what: "preview, 1 MiB line, first render",
  replies: {
    ...previewReplies,
    get_stash_items: { value: [stashItem("big.min.js", { id: "item-1", kind: "text", sizeBytes: oneLine.length })] },
    read_stash_text: { value: oneLine },
  },
};

/** The quick preview of a 1 MiB text file: to the frame with all of it in the page. */
async function previewWhole(browser: Browser, server: PageServer): Promise<void> {
  // The first pieces show at once; this is to the frame with all of the text in the page.
  const whole: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    whole.push(await firstRender(inWindow(browser, "quick-preview"), server, "#preview/item-1", "quick-preview", previewReplies, "main pre[data-text]:not([aria-busy])"));
  }
  const s = stats(whole);
  console.log(`${"preview, 1 MiB text, every piece in".padEnd(46)} median ${ms(s.median)}  max ${ms(s.max)}`);
}

const SEARCH_COUNT = 5000;
const kinds = ["file", "image", "text"] as const;
const searchItems = Array.from({ length: SEARCH_COUNT }, (_, i) =>
  stashItem(`report-${String(i).padStart(4, "0")}-${["draft", "final", "notes", "scan"][i % 4]}.${["pdf", "png", "txt"][i % 3]}`, {
    id: `item-${i}`,
    kind: kinds[i % 3],
    sizeBytes: 1024 * (i + 1),
    stagedAt: 1_765_000_000_000 + i,
  }),
);

/** Typed characters in the search field over 5,000 items: to the layout of the new list, and to its frame. */
async function typing(browser: Browser, server: PageServer): Promise<{ work: Stats; frame: Stats }> {
  const replies = { ...coreReplies, get_stash_items: { value: searchItems } };
  const run = await openPage(browser, server, "#search", { label: "stash-search", replies }, probe('[data-index="0"]'));
  await run.page.locator('[data-index="0"]').waitFor({ timeout: 120_000 });
  await run.page.waitForTimeout(500);
  const field = run.page.getByRole("textbox");
  await field.focus();
  // The first characters keep every item, the later ones narrow to a few.
  const query = "report-12";
  for (let i = 0; i < query.length; i += 1) {
    await run.page.keyboard.type(query[i]);
    await run.page.waitForFunction((n) => (window as unknown as { __bench: { keys: unknown[] } }).__bench.keys.length >= n, i + 1, { timeout: 120_000 });
  }
  for (let i = 0; i < query.length; i += 1) {
    await run.page.keyboard.press("Backspace");
    await run.page.waitForFunction((n) => (window as unknown as { __bench: { keys: unknown[] } }).__bench.keys.length >= n, query.length + i + 1, { timeout: 120_000 });
  }
  const keys = await run.page.evaluate(() => (window as unknown as { __bench: { keys: { work: number; painted: number }[] } }).__bench.keys);
  await run.page.close();
  return { work: stats(keys.map((k) => k.work)), frame: stats(keys.map((k) => k.painted)) };
}

const searchCase: FirstRenderCase = {
  what: `search, ${SEARCH_COUNT} items, first render`,
  hash: "#search",
  label: "stash-search",
  replies: { ...coreReplies, get_stash_items: { value: searchItems } },
  selector: '[data-index="0"]',
  budget: LARGE_OVER_FLOOR_MS,
};

async function searchTyping(browser: Browser, server: PageServer): Promise<void> {
  const typed = await typing(inWindow(browser, "stash-search"), server);
  line("search, typed character to new layout", typed.work, FRAME_MS);
  line("search, typed character to painted frame", typed.frame, FRAME_MS);
}

const viewCases: FirstRenderCase[] = [
  ["", "main", "settings", SETTINGS_OVER_FLOOR_MS],
  ["#notifications", "notifications", "notifications", OVER_FLOOR_MS],
  ["#search", "stash-search", "search", OVER_FLOOR_MS],
  ["#preview/item-1", "quick-preview", "preview", OVER_FLOOR_MS],
].map(([hash, label, view, budget]) => ({
  what: `first render, ${view} view`,
  hash: hash as string,
  label: label as string,
  replies: coreReplies,
  selector: `#root > [data-view="${view}"]`,
  budget: budget as number,
}));

const only = process.argv.find((a) => a.startsWith("--only="))?.slice("--only=".length);

async function main(): Promise<void> {
  if (!haveChromium) {
    console.log(`page benches skipped: no Chromium at ${CHROMIUM} (scripts/setup --test installs it)`);
    return;
  }
  console.log(`(machine: ${cpus().length} cores, load average ${loadAverage()} at the start)`);
  const dist = await buildPage();
  const server = await servePage(dist);
  const browser = await launch();
  try {
    console.log(`(views in their windows' sizes; first renders in ${RUNS} rounds beside the floor)`);
    if (only === "preview") {
      await firstRenders(browser, server, [previewCase, previewLineCase]);
      await previewWhole(browser, server);
      return;
    }
    if (only === "search") {
      await firstRenders(browser, server, [searchCase]);
      await searchTyping(browser, server);
      return;
    }
    scriptSizes(dist);
    if (only === "start") {
      await firstRenders(browser, server, viewCases);
    } else {
      await firstRenders(browser, server, [...viewCases, searchCase, previewCase, previewLineCase]);
    }
    const { work, frame } = await restyle(browser, server);
    line('"preferences-changed", to restyled layout', work, FRAME_MS);
    line('"preferences-changed", to painted frame', frame, FRAME_MS);
    if (only === "start") return;
    await searchTyping(browser, server);
    await previewWhole(browser, server);
  } finally {
    await browser.close();
    await server.close();
    removeBuild(dist);
    footer();
  }
}

const loadAverage = () => loadavg().map((l) => l.toFixed(1)).join(" ");

function footer(): void {
  console.log("(first renders from the moment the script can run: here and the document parsed; headless Chromium)");
  console.log(`(machine: ${cpus().length} cores, load average ${loadAverage()} at the end: other work slows every time above)`);
}

await main();
