// The settings tabs in Chromium under the host's policy, with a fake bridge.
import { describe, expect, it } from "vitest";
import { coreReplies, haveChromium, openPage, usePageSuite } from "./harness";

const replies = {
  ...coreReplies,
  get_stash_stats: { value: { count: 3, totalBytes: 1_572_864, stagingRoot: "/stash" } },
  update_preferences: { value: null },
};

describe.skipIf(!haveChromium)("the settings tabs in Chromium", () => {
  const suite = usePageSuite();

  it.each([
    ["Activation", "Enable clutch key"],
    ["Dock", "Stash slot limit"],
    ["Advanced", "3 items, 1.5 MB"],
  ])("the %s tab renders with no error and no policy violation", async (tab, text) => {
    const run = await openPage(suite.browser, suite.server, "", { label: "main", replies });
    await run.page.getByRole("tab", { name: tab }).click({ timeout: 20_000 });
    await run.page.getByText(text, { exact: true }).waitFor({ timeout: 20_000 });
    const fake = await run.fake();
    expect(fake.violations).toEqual([]);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 120_000);

  it("a coming-soon edge emits one toast and writes nothing", async () => {
    const run = await openPage(suite.browser, suite.server, "", { label: "main", replies });
    await run.page.getByRole("tab", { name: "Dock" }).click({ timeout: 20_000 });
    await run.page.getByRole("combobox", { name: "Screen edge" }).click();
    await run.page.getByRole("option", { name: "Top (coming soon)" }).click();
    await expect.poll(async () => (await run.fake()).emitted.map((e) => e.event)).toEqual(["dock-notify"]);
    const fake = await run.fake();
    expect(fake.calls.filter((c) => c.name === "update_preferences")).toEqual([]);
    expect(await run.page.getByRole("img", { name: "Dock on bottom edge" }).count()).toBe(1);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 120_000);
});
