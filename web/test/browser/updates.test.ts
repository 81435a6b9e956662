// The Updates section of the built page in Chromium: rows, buttons, hints and notices by what
// the core answers.
import { describe, expect, it } from "vitest";
import { prefsWith } from "../support/preferences";
import { CHROMIUM, coreReplies, haveChromium, type Reply, usePageSuite } from "./harness";

if (!haveChromium) {
  console.warn(`browser update tests skipped: no Chromium at ${CHROMIUM} (scripts/setup --test installs it)`);
}

const base = { ...coreReplies, update_preferences: { value: null } };

const prefs = { ...prefsWith(0.94), updates: { enabled: false, channel: "stable" as const, skippedVersions: ["0.9.0"] } };
const offer = (version: string | null) => ({ value: { available: version !== null, version, date: null, notes: null } });

describe.skipIf(!haveChromium)("the Updates section in Chromium", () => {
  const suite = usePageSuite();

  async function accountView(replies: Record<string, Reply | Reply[]>) {
    const run = await suite.open("", { label: "main", replies: { ...base, get_preferences: { value: prefs }, ...replies } });
    await run.page.getByRole("button", { name: "Account" }).click();
    await run.page.getByText("Current version").waitFor({ timeout: 20_000 });
    return run;
  }
  const toasts = (state: { emitted: { event: string; payload: unknown }[] }) =>
    state.emitted.filter((e) => e.event === "dock-notify").map((e) => e.payload);

  it.each([
    { result: "nothing newer", reply: offer(null), hint: "You’re on the latest version.", toast: { kind: "info", title: "You’re on the latest version" } },
    { result: "a skipped version", reply: offer("0.9.0"), hint: "You’re on the latest version.", toast: { kind: "info", title: "You’re on the latest version" } },
    {
      result: "a refused check",
      reply: { error: "updater check: Could not fetch a valid release JSON from the remote" },
      hint: "updater check: Could not fetch a valid release JSON from the remote",
      toast: { kind: "error", title: "Couldn’t check for updates", message: "updater check: Could not fetch a valid release JSON from the remote" },
    },
  ])("Check now with $result shows its hint and notice and keeps the button", async ({ reply, hint, toast }) => {
    const run = await accountView({ check_for_update: reply });
    await expect.poll(() => run.page.getByText("v0.3.1").count()).toBe(2);
    await run.page.getByRole("button", { name: "Check now" }).click();
    await run.page.getByText(hint, { exact: true }).waitFor({ timeout: 20_000 });
    expect(await run.page.getByRole("button", { name: "Install" }).count()).toBe(0);
    expect(await run.page.getByRole("button", { name: "Check now" }).isEnabled()).toBe(true);
    expect(toasts(await run.fake())).toEqual([toast]);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 120_000);

  it("an offer shows Install and Skip; the download's share and a refused install are the hint", async () => {
    const run = await accountView({
      check_for_update: offer("1.1.0"),
      install_pending_update: { error: "install: signature check failed: signature was made by another key" },
    });
    await run.page.getByRole("button", { name: "Check now" }).click();
    await run.page.getByText("Update available: 1.1.0").waitFor({ timeout: 20_000 });
    expect(toasts(await run.fake())).toEqual([{ kind: "info", title: "Update available", message: "1.1.0" }]);
    await run.page.getByRole("button", { name: "Install" }).click();
    await run.page.getByText("install: signature check failed: signature was made by another key").waitFor({ timeout: 20_000 });
    expect(await run.page.getByRole("button", { name: "Install" }).count()).toBe(0);
    // Progress is followed whatever the status; it shows only while downloading.
    await run.send("update-download-progress", { downloaded: 500, total: 1000 });
    expect(await run.page.getByText("50%").count()).toBe(0);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 120_000);

  it("Skip this version writes the list; the toggles write their group", async () => {
    const run = await accountView({ check_for_update: offer("1.1.0") });
    await run.page.getByRole("button", { name: "Check now" }).click();
    await run.page.getByRole("button", { name: "Skip this version" }).click();
    await run.page.getByText("You’re on the latest version.").waitFor({ timeout: 20_000 });
    await run.page.getByRole("switch", { name: "Beta channel" }).click();
    await run.page.getByRole("switch", { name: "Check automatically" }).click();
    const written = async () =>
      (await run.fake()).calls.filter((c) => c.name === "update_preferences").map((c) => (c.args as { prefs: typeof prefs }).prefs.updates);
    await expect.poll(written).toEqual([
      { enabled: false, channel: "stable", skippedVersions: ["0.9.0", "1.1.0"] },
      { enabled: false, channel: "beta", skippedVersions: ["0.9.0", "1.1.0"] },
      { enabled: true, channel: "beta", skippedVersions: ["0.9.0", "1.1.0"] },
    ]);
    expect(run.errors).toEqual([]);
    await run.page.close();
  }, 120_000);
});
