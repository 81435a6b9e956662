// The bug report dialog laid out in Chromium with a fake bridge: a long log tail scrolls in its
// box, a refused staging is shown and can be retried, a long review address stays inside.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { prefsWith } from "../support/preferences";
import { CHROMIUM, haveChromium, launch, openPage, type PageServer, releaseBuild, servePage, suiteBuild } from "./harness";

if (!haveChromium) {
  console.warn(`browser page tests skipped: no Chromium at ${CHROMIUM} (scripts/setup --test installs it)`);
}

const logs = Array.from({ length: 60 }, (_, i) => `[2026-12-15 10:33:${String(i).padStart(2, "0")}.246] [info] line ${i}`).join("\n");
const tooLarge = "payload too large (70000 bytes; cap is 65536). Untick the optional sections (Logs / Preferences) and try again.";
const reviewUrl = `https://app.quorvantel.example/bug/review/${"a1b2c3d4".repeat(20)}`;

const replies = {
  get_app_info: { value: { version: "0.3.1", platform: "linux" } },
  get_preferences: { value: prefsWith(0.94) },
  get_system_accent: { value: { r: 10, g: 132, b: 255 } },
  start_activation: { value: null },
  can_undo: { value: false },
  get_notification_history: { value: [] },
  check_for_update: { value: { available: false, version: null, date: null, notes: null } },
  prepare_bug_report: {
    value: {
      mandatory: { appVersion: "0.3.1", osPlatform: "linux", osVersion: "Debian GNU/Linux 12 (kernel 6.1.0)" },
      systemInfo: { cpuArch: "x86_64", ramMb: 16308, screenCount: 2, locale: "C" },
      prefs: { theme: "system", reducedMotion: false, stashSlotLimit: 20, stashTtlHours: 24, hideBehavior: "autoHide", stashItemCount: 3 },
      logs,
      logRedactionCount: 0,
    },
  },
  submit_bug_report_to_browser: [{ error: tooLarge }, { value: { url: reviewUrl, expiresAt: "" } }],
};

describe.skipIf(!haveChromium)("the bug report dialog in Chromium", () => {
  let build: Awaited<ReturnType<typeof suiteBuild>> | undefined;
  let server: PageServer;
  let browser: Browser;

  beforeAll(async () => {
    build = await suiteBuild();
    server = await servePage(build.dist);
    browser = await launch();
  }, 300_000);

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    releaseBuild(build);
  });

  it("reviews, fails, retries and opens, with every part inside the dialog", async () => {
    const run = await openPage(browser, server, "", { label: "main", replies });
    const { page } = run;
    await page.getByRole("button", { name: "Account" }).click({ timeout: 20_000 });
    await page.getByRole("button", { name: "Report a bug…" }).click();
    const dialog = page.getByRole("dialog", { name: "Review your bug report" });
    await dialog.getByText("x86_64 · 16308 MB · 2 screen(s) · C").waitFor({ timeout: 20_000 });
    // Its layout width: the box on screen is scaled while the dialog enters.
    expect(await dialog.evaluate((d) => (d.firstElementChild as HTMLElement).offsetWidth)).toBe(520);

    // The log text shows only while ticked, in a box that scrolls past 128 px.
    const logBox = dialog.locator("pre");
    expect(await logBox.count()).toBe(0);
    await dialog.getByText("Redacted log tail", { exact: true }).click();
    const box = await logBox.evaluate((el) => ({ client: el.clientHeight, scroll: el.scrollHeight, font: getComputedStyle(el).fontSize }));
    expect(box.client).toBeLessThanOrEqual(128);
    expect(box.scroll).toBeGreaterThan(box.client);
    expect(box.font).toBe("10px");

    // Clicking anywhere on a row toggles it.
    await dialog.getByText("Theme, dock layout, stash item count. No file paths or stash contents.").click();
    expect(await dialog.getByRole("checkbox", { name: "Sanitised preferences" }).isChecked()).toBe(true);

    await dialog.getByRole("button", { name: "Open review in browser" }).click();
    await expect.poll(() => dialog.getByRole("alert").textContent()).toBe(tooLarge);
    await dialog.getByText("Redacted log tail", { exact: true }).click();
    await dialog.getByRole("button", { name: "Open review in browser" }).click();
    await dialog.getByText("Opened in your browser").waitFor({ timeout: 20_000 });

    const url = dialog.getByText(reviewUrl);
    const fits = await url.evaluate((el) => el.scrollWidth <= el.clientWidth);
    expect(fits).toBe(true);
    expect(await dialog.getByRole("button").allTextContents()).toEqual(["Ready"]);

    const fake = await run.fake();
    expect(fake.calls.filter((c) => c.name === "submit_bug_report_to_browser").map((c) => c.args)).toEqual([
      { args: { includeSystemInfo: true, includePrefs: true, includeLogs: true } },
      { args: { includeSystemInfo: true, includePrefs: true, includeLogs: false } },
    ]);
    expect(fake.emitted.filter((e) => e.event === "dock-notify").map((e) => (e.payload as { kind: string }).kind)).toEqual([
      "error",
      "info",
    ]);
    await dialog.getByRole("button", { name: "Ready" }).click();
    await dialog.waitFor({ state: "detached", timeout: 20_000 });
    expect(fake.violations).toEqual([]);
    expect(run.errors).toEqual([]);
    await page.close();
  }, 120_000);
});
