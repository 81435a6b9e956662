// The UI kit in Chromium, on a page of its own (test/kit) under the host's policy: real
// layout, real focus and real key events, which jsdom has none of.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { coreReplies, haveChromium, type PageRun, usePageSuite } from "./harness";

const TIMEOUT = 20_000;

interface KitLog {
  changes: string[];
  clicks: number;
  errors: string[];
}
const kitLog = (page: Page) => page.evaluate(() => (window as unknown as { __kit: KitLog }).__kit);
const isFocused = (page: Page, role: Parameters<Page["getByRole"]>[0], name: string, nth = 0) =>
  page
    .getByRole(role, { name, exact: true })
    .nth(nth)
    .evaluate((el) => el === document.activeElement);

describe.skipIf(!haveChromium)("the UI kit in Chromium", () => {
  const suite = usePageSuite("kit");

  async function openKit(): Promise<PageRun> {
    const run = await suite.open("", { label: "main", replies: coreReplies });
    await run.page.getByRole("button", { name: "Arm", exact: true }).waitFor({ timeout: TIMEOUT });
    return run;
  }

  it.each([
    ["Upper size", "below"],
    ["Lower size", "above"],
  ])("the %s list opens %s its control, inside the window", async (name, side) => {
    const { page } = await openKit();
    const control = page.getByRole("combobox", { name, exact: true });
    await control.click();
    const list = page.getByRole("listbox", { name, exact: true });
    await list.waitFor();
    // The list's motion ends at its resting place; wait for it before measuring.
    await expect.poll(() => list.evaluate((el) => getComputedStyle(el).opacity), { timeout: TIMEOUT }).toBe("1");
    const c = (await control.boundingBox())!;
    const l = (await list.boundingBox())!;
    const view = page.viewportSize()!;
    if (side === "below") expect(l.y).toBeGreaterThanOrEqual(c.y + c.height);
    else expect(l.y + l.height).toBeLessThanOrEqual(c.y);
    expect(l.y).toBeGreaterThanOrEqual(0);
    expect(l.y + l.height).toBeLessThanOrEqual(view.height);
    expect(Math.round(l.x + l.width)).toBe(Math.round(c.x + c.width));
    expect(await control.getAttribute("aria-expanded")).toBe("true");
    await page.close();
  }, TIMEOUT * 2);

  it.each([
    { keys: ["ArrowDown", "End", "Enter"], change: ["Upper size=huge"], shown: "Huge", focus: "Upper size" },
    { keys: ["ArrowDown", "ArrowDown", "Home", "ArrowUp", "Enter"], change: ["Upper size=small"], shown: "Small", focus: "Upper size" },
    { keys: ["ArrowUp", "ArrowDown", "Space"], change: ["Upper size=large"], shown: "Large", focus: "Upper size" },
    { keys: ["ArrowDown", "ArrowDown", "Escape"], change: [], shown: "Medium", focus: "Upper size" },
    // Tab leaves the list for the control, and the browser moves on from there.
    { keys: ["ArrowDown", "ArrowDown", "Tab"], change: [], shown: "Medium", focus: "One" },
  ])("the dropdown's keys $keys choose $change", async ({ keys, change, shown, focus }) => {
    const { page } = await openKit();
    const control = page.getByRole("combobox", { name: "Upper size", exact: true });
    await control.focus();
    for (const key of keys) await page.keyboard.press(key);
    await expect.poll(() => page.getByRole("listbox").count(), { timeout: TIMEOUT }).toBe(0);
    expect((await kitLog(page)).changes).toEqual(change);
    expect(await control.innerText()).toBe(shown);
    expect(await control.getAttribute("aria-expanded")).toBe("false");
    expect(await isFocused(page, focus === "One" ? "tab" : "combobox", focus)).toBe(true);
    await page.close();
  }, TIMEOUT * 2);

  it("the open list starts on the chosen option, and a press outside closes it unchanged", async () => {
    const { page } = await openKit();
    await page.getByRole("combobox", { name: "Upper size", exact: true }).click();
    expect(await isFocused(page, "option", "Medium")).toBe(true);
    expect(await page.getByRole("option", { name: "Medium", exact: true }).getAttribute("aria-selected")).toBe("true");
    await page.getByRole("textbox", { name: "Elsewhere", exact: true }).click();
    await expect.poll(() => page.getByRole("listbox").count(), { timeout: TIMEOUT }).toBe(0);
    expect((await kitLog(page)).changes).toEqual([]);
    await page.close();
  }, TIMEOUT * 2);

  it("arrows move the tabs round, and only the chosen tab is in the Tab order", async () => {
    const { page } = await openKit();
    await page.getByRole("tab", { name: "One", exact: true }).focus();
    const steps: [string, string][] = [
      ["ArrowRight", "Two"],
      ["ArrowRight", "Three"],
      ["ArrowRight", "One"],
      ["ArrowLeft", "Three"],
    ];
    for (const [key, tab] of steps) {
      await page.keyboard.press(key);
      await expect.poll(() => isFocused(page, "tab", tab), { timeout: TIMEOUT }).toBe(true);
      expect(await page.getByRole("tab", { name: tab, exact: true }).getAttribute("aria-selected")).toBe("true");
      const stops = await page.getByRole("tab").evaluateAll((tabs) => tabs.map((t) => (t as HTMLElement).tabIndex));
      expect(stops.filter((t) => t === 0)).toHaveLength(1);
    }
    expect((await kitLog(page)).changes).toEqual(["tab=two", "tab=three", "tab=one", "tab=three"]);
    await page.keyboard.press("Tab");
    expect(await isFocused(page, "switch", "Kit switch")).toBe(true);
    await page.keyboard.press("Shift+Tab");
    expect(await isFocused(page, "tab", "Three")).toBe(true);
    await page.close();
  }, TIMEOUT * 2);

  it.each([
    ["Escape", async (page: Page) => page.keyboard.press("Escape")],
    // The backdrop's corner, away from the panel in the middle.
    ["a press on the backdrop", async (page: Page) => page.mouse.click(8, 8)],
  ] as const)("the dialog keeps the focus inside, and %s closes it and gives the focus back", async (_, close) => {
    const { page } = await openKit();
    await page.getByRole("button", { name: "Open dialog", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Kit dialog", exact: true });
    await dialog.waitFor({ timeout: TIMEOUT });
    expect(await dialog.getAttribute("aria-modal")).toBe("true");
    expect(await isFocused(page, "button", "Inside")).toBe(true);
    for (const [key, name] of [
      ["Tab", "Done"],
      ["Tab", "Inside"],
      ["Shift+Tab", "Done"],
      ["Shift+Tab", "Inside"],
    ]) {
      await page.keyboard.press(key);
      expect(await isFocused(page, "button", name)).toBe(true);
    }
    // A press on the panel itself leaves the dialog open.
    await dialog.getByRole("heading", { name: "Kit dialog", exact: true }).click();
    expect(await dialog.count()).toBe(1);
    await close(page);
    await expect.poll(() => isFocused(page, "button", "Open dialog"), { timeout: TIMEOUT }).toBe(true);
    await expect.poll(() => page.getByRole("dialog").count(), { timeout: TIMEOUT }).toBe(0);
    expect((await kitLog(page)).changes).toEqual(["dialog closed"]);
    await page.close();
  }, TIMEOUT * 2);

  it("the error boundary shows its alert, a fallback or nothing, and Reload tries again", async () => {
    const { page } = await openKit();
    const box = (which: string) => page.locator(`[data-boundary="${which}"]`);
    await page.getByRole("button", { name: "Arm", exact: true }).click();
    await page.getByRole("alert").waitFor({ timeout: TIMEOUT });
    const shown = async () => ({
      alert: await box("alert").innerText(),
      fallback: await box("fallback").innerText(),
      nothing: await box("nothing").evaluate((el) => el.childNodes.length),
    });
    expect(await shown()).toEqual({ alert: "Kit crashed\nbomb went off\nReload", fallback: "Fallback shown", nothing: 0 });
    expect((await kitLog(page)).errors.sort()).toEqual([
      "alert: bomb went off",
      "fallback: bomb went off",
      "nothing: bomb went off",
    ]);
    // Still failing: Reload renders the child again, which throws again.
    await page.getByRole("button", { name: "Reload", exact: true }).click();
    await expect.poll(async () => (await kitLog(page)).errors.length, { timeout: TIMEOUT }).toBe(4);
    expect(await page.getByRole("alert").count()).toBe(1);
    // Mended: the child comes back only where Reload was pressed.
    await page.getByRole("button", { name: "Disarm", exact: true }).click();
    expect(await shown()).toEqual({ alert: "Kit crashed\nbomb went off\nReload", fallback: "Fallback shown", nothing: 0 });
    await page.getByRole("button", { name: "Reload", exact: true }).click();
    await expect.poll(() => box("alert").innerText(), { timeout: TIMEOUT }).toBe("Intact");
    expect((await shown()).fallback).toBe("Fallback shown");
    await page.close();
  }, TIMEOUT * 2);

  it("the slider's track is painted in the accent up to the thumb, and follows a press and the keys", async () => {
    const { page } = await openKit();
    const slider = page.getByRole("slider", { name: "Kit level", exact: true });
    expect(await slider.getAttribute("aria-valuetext")).toBe("40%");
    expect(await slider.evaluate((el) => el.style.getPropertyValue("--qv-range-fill"))).toBe("20%");

    const box = (await slider.boundingBox())!;
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
    await expect.poll(() => slider.getAttribute("aria-valuetext"), { timeout: TIMEOUT }).toMatch(/^1[45]\d%$/);
    await page.keyboard.press("End");
    await expect.poll(() => slider.evaluate((el) => el.style.getPropertyValue("--qv-range-fill"))).toBe("100%");
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    expect(await slider.getAttribute("aria-valuetext")).toBe("1%");

    // Half way: left of the thumb the track is the accent, right of it it is not.
    await page.keyboard.press("End");
    for (let i = 0; i < 100; i += 1) await page.keyboard.press("ArrowLeft");
    expect(await slider.getAttribute("aria-valuetext")).toBe("100%");
    await slider.evaluate((el) => (el as HTMLInputElement).blur());
    const shot = await slider.screenshot();
    const [left, right, accent] = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const g = canvas.getContext("2d")!;
      g.drawImage(image, 0, 0);
      const y = Math.floor(image.height / 2);
      const at = (share: number) => `rgb(${Array.from(g.getImageData(Math.floor(image.width * share), y, 1, 1).data.slice(0, 3)).join(", ")})`;
      const probe = document.createElement("span");
      probe.style.color = "var(--color-accent)";
      document.body.append(probe);
      return [at(0.2), at(0.8), getComputedStyle(probe).color];
    }, shot.toString("base64"));
    expect(left).toBe(accent);
    expect(right).not.toBe(accent);
    await page.close();
  }, TIMEOUT * 2);

  it("a loading button is busy and ignores presses until it is done", async () => {
    const { page } = await openKit();
    const save = page.getByRole("button", { name: "Save", exact: true });
    expect(await save.getAttribute("aria-busy")).toBe("true");
    expect(await save.locator(".qv-spinner").count()).toBe(1);
    await save.click({ force: true });
    const box = (await save.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    expect((await kitLog(page)).clicks).toBe(0);
    await page.getByRole("button", { name: "Toggle loading", exact: true }).click();
    await save.click();
    expect((await kitLog(page)).clicks).toBe(1);
    expect(await save.getAttribute("aria-busy")).toBeNull();
    await page.close();
  }, TIMEOUT * 2);

  // Each row: which recorder (0 plain, 1 with requireModifier), the keys as pressed, what it reports
  // and the chips it then shows. "down:"/"up:" hold and release; other entries are whole presses.
  it.each([
    { at: 0, keys: ["down:Control", "down:Shift", "KeyP", "up:Shift", "up:Control"], changes: ["hotkey=ControlLeft+ShiftLeft+KeyP"], chips: ["Ctrl", "Shift", "P"] },
    { at: 0, keys: ["down:Alt", "Escape"], changes: [], chips: ["Ctrl", "K"] },
    { at: 0, keys: ["F5"], changes: ["hotkey=F5"], chips: ["F5"] },
    { at: 1, keys: ["KeyA", "down:Alt", "KeyB", "up:Alt"], changes: ["toggle=AltLeft+KeyB"], chips: ["Alt", "B"] },
    // Recording goes on after the bare key: Escape then ends it unchanged.
    { at: 1, keys: ["KeyA", "Escape"], changes: [], chips: ["Alt", "Space"] },
  ])("recorder #$at with $keys reports $changes", async ({ at, keys, changes, chips }) => {
    const { page } = await openKit();
    const recorder = page.getByRole("button", { name: "Press a key…", exact: true }).nth(at);
    await recorder.click();
    expect(await recorder.getAttribute("data-recording")).toBe("true");
    for (const key of keys) {
      if (key.startsWith("down:")) await page.keyboard.down(key.slice(5));
      else if (key.startsWith("up:")) await page.keyboard.up(key.slice(3));
      else await page.keyboard.press(key);
    }
    await expect.poll(() => recorder.getAttribute("data-recording"), { timeout: TIMEOUT }).toBeNull();
    expect((await kitLog(page)).changes).toEqual(changes);
    expect(await recorder.locator("kbd").allInnerTexts()).toEqual(chips);
    // Nothing else of the page saw the keys: no dialog, no tab change.
    expect(await page.getByRole("tab", { name: "One", exact: true }).getAttribute("aria-selected")).toBe("true");
    await page.close();
  }, TIMEOUT * 2);

  it("a press elsewhere ends recording unchanged, and typing there then goes to that field", async () => {
    const { page } = await openKit();
    const recorder = page.getByRole("button", { name: "Press a key…", exact: true }).first();
    await recorder.click();
    await page.keyboard.down("Control");
    const field = page.getByRole("textbox", { name: "Elsewhere", exact: true });
    await field.click();
    await page.keyboard.up("Control");
    expect(await recorder.getAttribute("data-recording")).toBeNull();
    await page.keyboard.type("ab");
    expect(await field.inputValue()).toBe("ab");
    expect((await kitLog(page)).changes).toEqual([]);
    expect(await recorder.locator("kbd").allInnerTexts()).toEqual(["Ctrl", "K"]);
    await page.close();
  }, TIMEOUT * 2);

  it("the pickers: presets pressed, the clear chip, and a hex typed digit by digit", async () => {
    const { page } = await openKit();
    const accent = page.getByRole("region", { name: "Accent", exact: true });
    const tint = page.getByRole("region", { name: "Tint", exact: true });
    const pressed = (region: typeof accent) =>
      region.locator('button[aria-pressed="true"]').evaluateAll((els) => els.map((el) => el.getAttribute("aria-label") ?? el.textContent));
    expect(await pressed(accent)).toEqual(["Follow system accent"]);
    expect(await pressed(tint)).toEqual(["Warm"]);

    await accent.getByRole("button", { name: "Purple", exact: true }).click();
    await tint.getByRole("button", { name: "None", exact: true }).click();
    expect(await pressed(accent)).toEqual(["Purple"]);
    expect(await pressed(tint)).toEqual(["None"]);

    const custom = accent.getByRole("button", { name: "Custom…", exact: true });
    await custom.click();
    expect(await custom.getAttribute("aria-expanded")).toBe("true");
    const hex = accent.getByRole("textbox", { name: "Hex colour", exact: true });
    expect(await hex.inputValue()).toBe("#AF52DE");
    await hex.fill("");
    // Not yet a colour: the text stays as typed; the whole colour applies at once.
    await hex.pressSequentially("#12ab");
    expect(await hex.inputValue()).toBe("#12ab");
    await hex.pressSequentially("34");
    expect(await hex.inputValue()).toBe("#12ab34");
    await hex.pressSequentially("5");
    expect(await hex.inputValue()).toBe("#12ab34");
    await hex.press("Backspace");
    expect(await hex.inputValue()).toBe("#12ab3");
    // Leaving the field shows the applied colour's hex again.
    await page.getByRole("textbox", { name: "Elsewhere", exact: true }).click();
    await custom.click();
    expect(await accent.getByRole("textbox", { name: "Hex colour", exact: true }).inputValue()).toBe("#12AB34");
    expect(await pressed(accent)).toEqual([]);
    expect((await kitLog(page)).changes).toEqual(["accent=175,82,222", "tint=null", "accent=18,171,52"]);
    await page.keyboard.press("Escape");
    await expect.poll(() => custom.getAttribute("aria-expanded"), { timeout: TIMEOUT }).toBe("false");
    await page.close();
  }, TIMEOUT * 2);

  it("the badge follows the engine's phases and keeps the last one for an unknown phase", async () => {
    const run = await openKit();
    const badge = run.page.getByRole("status");
    expect(await badge.getAttribute("aria-live")).toBe("polite");
    await expect.poll(async () => (await run.fake()).listeners["activation-event"], { timeout: TIMEOUT }).toBe(1);
    const seen: string[] = [await badge.innerText()];
    for (const phase of ["dragging", "activated", "sleeping", undefined, "idle"]) {
      await run.send("activation-event", { phase, trigger: null, cursorX: 0, cursorY: 0 });
      seen.push(`${await badge.getAttribute("data-phase")}:${await badge.innerText()}`);
    }
    expect(seen).toEqual(["Idle", "dragging:Dragging", "activated:Activated", "activated:Activated", "activated:Activated", "idle:Idle"]);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, TIMEOUT * 2);

  it("Tab visits every control in reading order, each by its role and name, with a ring only for the keyboard", async () => {
    const { page } = await openKit();
    const order: [Parameters<Page["getByRole"]>[0], string, number?][] = [
      ["combobox", "Upper size"],
      ["tab", "One"],
      ["switch", "Kit switch"],
      ["slider", "Kit level"],
      ["button", "Open dialog"],
      // Save is loading, so out of the order.
      ["button", "Toggle loading"],
      ["button", "Press a key…", 0],
      ["button", "Press a key…", 1],
      ...["Blue", "Purple", "Pink", "Orange", "Green", "Follow system accent"].map((n) => ["button", n] as ["button", string]),
      ["button", "Custom…", 0],
      ...["Warm", "Rose", "Lilac", "Mint", "Sky", "None"].map((n) => ["button", n] as ["button", string]),
      ["button", "Custom…", 1],
      ["button", "Arm"],
      ["textbox", "Elsewhere"],
      ["combobox", "Lower size"],
    ];
    // The ring: an outline, or for a slider its thumb's halo (its own focus-visible rule).
    const ring = () =>
      page.evaluate(() => {
        const el = document.activeElement as HTMLElement;
        if (!el.matches(":focus-visible")) return false;
        return (el as HTMLInputElement).type === "range" || getComputedStyle(el).outlineStyle !== "none";
      });
    for (const [role, name, nth] of order) {
      await page.keyboard.press("Tab");
      expect(await isFocused(page, role, name, nth ?? 0), `${role} "${name}"`).toBe(true);
      // Text fields show their caret instead (the theme drops their outline).
      if (role !== "textbox") expect(await ring(), `${role} "${name}"`).toBe(true);
    }
    // Focus from the pointer shows no ring.
    await page.getByRole("switch", { name: "Kit switch", exact: true }).click();
    expect(await isFocused(page, "switch", "Kit switch")).toBe(true);
    expect(await ring()).toBe(false);
    expect(await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle)).toBe("none");
    await page.close();
  }, TIMEOUT * 3);
});
