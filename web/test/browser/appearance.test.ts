// The look of the real page in Chromium: the root's attributes and properties before any
// reply, after the core's replies and after "preferences-changed", reduced motion from both
// sides, and "system" following the desktop's light or dark wish.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Preferences } from "../../src/bridge/records";
import { prefsWith } from "../support/preferences";
import { coreReplies, haveChromium, type Reply, usePageSuite } from "./harness";

const TIMEOUT = 20_000;

function prefs(general: Partial<Preferences["general"]> & Record<string, unknown>): Preferences {
  const base = prefsWith(0.94);
  return { ...base, general: { ...base.general, ...general } };
}

// What the theme decides, read off the root; a spinner shows the animation's duration.
const look = (page: Page) =>
  page.evaluate(() => {
    const root = document.documentElement;
    const style = getComputedStyle(root);
    let spinner = document.querySelector<HTMLElement>("#probe-spinner");
    if (!spinner) {
      spinner = document.createElement("span");
      spinner.id = "probe-spinner";
      spinner.className = "qv-spinner";
      document.body.append(spinner);
    }
    return {
      theme: root.getAttribute("data-theme"),
      reduced: root.getAttribute("data-reduced-motion"),
      accent: root.style.getPropertyValue("--color-accent"),
      opacity: root.style.getPropertyValue("--chrome-opacity"),
      text: style.getPropertyValue("--color-text").trim(),
      // Chromium gives the duration in seconds; a reduced one is under a millisecond.
      still: parseFloat(getComputedStyle(spinner).animationDuration) < 0.001,
    };
  });

describe.skipIf(!haveChromium)("the page's appearance in Chromium", () => {
  const suite = usePageSuite();

  async function settled(replies: Record<string, Reply>) {
    const run = await suite.open("", { label: "main", replies: { ...coreReplies, ...replies } });
    await run.page.locator('[data-view="settings"]').waitFor({ state: "attached", timeout: TIMEOUT });
    await expect.poll(() => run.page.evaluate(() => document.documentElement.hasAttribute("data-reduced-motion")), { timeout: TIMEOUT }).toBe(true);
    await run.page.waitForTimeout(200);
    return run;
  }

  it("nothing answered keeps the defaults; the replies and then a change restyle the page", async () => {
    const silent = await settled({ get_preferences: { error: "down" }, get_system_accent: { error: "down" } });
    expect(await look(silent.page)).toMatchObject({ theme: null, reduced: "false", accent: "rgb(10 132 255)", opacity: "0.940" });
    await silent.page.close();

    const run = await settled({
      get_preferences: { value: prefs({ theme: "dark", customAccent: [255, 55, 95], backgroundOpacity: 0.2 }) },
      get_system_accent: { value: { r: 48, g: 209, b: 88 } },
    });
    const dark = await look(run.page);
    expect(dark).toMatchObject({ theme: "dark", reduced: "false", accent: "rgb(255 55 95)", opacity: "0.400" });
    expect(dark.still).toBe(false);

    await run.send("preferences-changed", prefs({ theme: "light", customAccent: null, backgroundOpacity: 1.5, reducedMotion: true }));
    await expect.poll(() => look(run.page), { timeout: TIMEOUT }).toMatchObject({
      theme: "light",
      reduced: "true",
      accent: "rgb(48 209 88)",
      opacity: "1.000",
      still: true,
    });
    expect((await look(run.page)).text).not.toBe(dark.text);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, TIMEOUT * 3);

  it("the desktop's reduced-motion wish counts whatever the preferences say", async () => {
    const run = await settled({ get_preferences: { value: prefs({ reducedMotion: false }) } });
    expect(await look(run.page)).toMatchObject({ reduced: "false" });
    await run.page.emulateMedia({ reducedMotion: "reduce" });
    await expect.poll(() => look(run.page), { timeout: TIMEOUT }).toMatchObject({ reduced: "true", still: true });
    await run.page.emulateMedia({ reducedMotion: "no-preference" });
    await expect.poll(() => look(run.page), { timeout: TIMEOUT }).toMatchObject({ reduced: "false" });
    await run.page.close();
  }, TIMEOUT * 3);

  it("the settings window is a card 20 px inside the window, and the tint and the opacity change it", async () => {
    const card = (page: Page) =>
      page.evaluate(() => {
        const view = document.querySelector('[data-view="settings"]')!;
        const surface = view.querySelector(".material-card")!;
        const r = surface.getBoundingClientRect();
        return {
          rect: [r.left, r.top, innerWidth - r.right, innerHeight - r.bottom],
          background: getComputedStyle(surface).backgroundColor,
          page: getComputedStyle(document.body).backgroundColor,
        };
      });
    const run = await settled({ get_preferences: { value: prefs({ theme: "dark", backgroundOpacity: 1, customTint: null }) } });
    // The card comes in with its opening motion; its place is read once that has ended.
    await expect.poll(async () => (await card(run.page)).rect, { timeout: TIMEOUT }).toEqual([20, 20, 20, 20]);
    const plain = await card(run.page);
    expect(plain.page).toBe("rgba(0, 0, 0, 0)");
    const changes: [string, Partial<Preferences["general"]>][] = [
      ["tinted", { customTint: [255, 0, 0], customTintStrength: 0.6 }],
      ["see-through", { backgroundOpacity: 0.5 }],
    ];
    for (const [what, general] of changes) {
      await run.send("preferences-changed", prefs({ theme: "dark", backgroundOpacity: 1, customTint: null, ...general }));
      await expect.poll(async () => (await card(run.page)).background, { timeout: TIMEOUT, message: what }).not.toBe(plain.background);
      await run.send("preferences-changed", prefs({ theme: "dark", backgroundOpacity: 1, customTint: null }));
      await expect.poll(async () => (await card(run.page)).background, { timeout: TIMEOUT }).toBe(plain.background);
    }
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, TIMEOUT * 4);

  it("'system' shows the palette the desktop asks for, as the chosen theme of that name does", async () => {
    const texts: Record<string, string> = {};
    for (const [theme, scheme] of [
      ["light", "dark"],
      ["dark", "light"],
      ["system", "light"],
      ["system", "dark"],
    ] as const) {
      const run = await settled({ get_preferences: { value: prefs({ theme }) } });
      await run.page.emulateMedia({ colorScheme: scheme });
      texts[`${theme} on ${scheme}`] = (await look(run.page)).text;
      await run.page.close();
    }
    expect(texts["system on light"]).toBe(texts["light on dark"]);
    expect(texts["system on dark"]).toBe(texts["dark on light"]);
    expect(texts["light on dark"]).not.toBe(texts["dark on light"]);
  }, TIMEOUT * 4);
});
