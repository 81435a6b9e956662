// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { BugReportPreview } from "../src/bridge/records";
import { HelpSection } from "../src/views/settings/help/HelpSection";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { flush, pageHooks, SLOW } from "./support/pageTest";

let fake: FakeBridge;

pageHooks(() => {
  fake = installFakeBridge("main");
});


function preview(change: Partial<BugReportPreview> = {}): BugReportPreview {
  return {
    mandatory: { appVersion: "0.3.1", osPlatform: "linux", osVersion: "Debian GNU/Linux 12 (kernel 6.1.0)" },
    systemInfo: { cpuArch: "x86_64", ramMb: 16308, screenCount: 2, locale: "C" },
    prefs: { theme: "system", reducedMotion: false, stashSlotLimit: 20, stashTtlHours: 24, hideBehavior: "autoHide", stashItemCount: 3 },
    logs: "line one\n[redacted: EMAIL] two\n",
    logRedactionCount: 1,
    ...change,
  };
}

const TITLES = { opened: "Bug report opened in your browser", failed: "Couldn’t open the bug report" };

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const box = (name: string) => screen.getByRole("checkbox", { name }) as HTMLInputElement;
const boxes = () => ["System info", "Sanitised preferences", "Redacted log tail"].map(box);
const ticks = () => boxes().map((b) => b.checked);
const dialog = () => screen.queryByRole("dialog", { name: "Review your bug report" });
const toasts = () => fake.emitted.filter((e) => e.event === "dock-notify").map((e) => e.payload);
const submits = () => fake.callsOf("submit_bug_report_to_browser");
const lastPrepare = () => fake.callsOf("prepare_bug_report").at(-1)!;

async function mount() {
  render(<HelpSection />);
  await flush();
}

/** Opens the dialog and answers its preview. */
async function openWith(reply: BugReportPreview = preview()) {
  fireEvent.click(button("Report a bug…"));
  await flush();
  await act(async () => lastPrepare().resolve(reply));
  await flush();
}

const pressSubmit = async () => {
  fireEvent.click(button("Open review in browser"));
  await flush();
};

describe("Help section", SLOW, () => {
  it("shows its rows; the hint says what is uploaded to prepare the review", async () => {
    await mount();
    expect(screen.getByRole("heading", { name: "Help & feedback" })).toBeTruthy();
    expect(
      screen.getByText(
        "Pre-fills with the app version, your OS, and — if you opt in — sanitised system info, preferences, and a redacted log tail. You’ll review and confirm everything in your browser; the parts you tick are uploaded to prepare that review page.",
      ),
    ).toBeTruthy();
    expect(dialog()).toBeNull();
    expect(fake.callsOf("prepare_bug_report")).toHaveLength(0);
  });

  it.each([
    { what: "answered", reply: () => null },
    {
      what: "refused",
      reply: () => {
        throw new Error("no browser");
      },
    },
  ])("the roadmap button calls the core and shows nothing when it is $what", async ({ reply }) => {
    fake.answer("open_roadmap_url", reply);
    await mount();
    fireEvent.click(button("Browse the public roadmap"));
    await flush();
    expect(fake.callsOf("open_roadmap_url")).toHaveLength(1);
    expect(toasts()).toEqual([]);
    expect(dialog()).toBeNull();
  });
});

describe("bug report dialog", SLOW, () => {
  it("shows Loading… until the preview arrives, then System info ticked and the others clear", async () => {
    await mount();
    fireEvent.click(button("Report a bug…"));
    await flush();
    expect(dialog()).toBeTruthy();
    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(button("Open review in browser").disabled).toBe(true);
    await act(async () => lastPrepare().resolve(preview()));
    await flush();
    expect(screen.queryByText("Loading…")).toBeNull();
    expect(ticks()).toEqual([true, false, false]);
    expect(button("Open review in browser").disabled).toBe(false);
  });

  it.each([
    {
      what: "a full preview",
      preview: preview(),
      lines: [
        "v0.3.1",
        "linux (Debian GNU/Linux 12 (kernel 6.1.0))",
        "x86_64 · 16308 MB · 2 screen(s) · C",
        "theme=system · stash=3 items · ttl=24h",
        "31 chars · 1 redaction(s)",
      ],
    },
    {
      what: "a summary without keys, logs counted in UTF-16 units",
      preview: preview({ prefs: {}, logs: "😀 é", logRedactionCount: 0 }),
      lines: ["theme=— · stash=0 items · ttl=—h", "4 chars · 0 redaction(s)"],
    },
    { what: "an empty log tail", preview: preview({ logs: "", logRedactionCount: 0 }), lines: ["(no log file yet)"] },
  ])("shows $what as its lines", async ({ preview: p, lines }) => {
    await mount();
    await openWith(p);
    for (const line of lines) expect(screen.getByText(line)).toBeTruthy();
  });

  it("reveals the log text while Logs is ticked, and hides it when unticked", async () => {
    await mount();
    await openWith();
    const shown = () => document.querySelector("pre")?.textContent;
    expect(shown()).toBeUndefined();
    fireEvent.click(box("Redacted log tail"));
    expect(shown()).toBe("line one\n[redacted: EMAIL] two\n");
    fireEvent.click(box("Redacted log tail"));
    expect(shown()).toBeUndefined();
  });

  it("with an empty log tail the Logs box cannot be ticked and no logs are asked for", async () => {
    await mount();
    await openWith(preview({ logs: "", logRedactionCount: 0 }));
    expect(box("Redacted log tail").disabled).toBe(true);
    fireEvent.click(box("Redacted log tail"));
    fireEvent.click(box("Sanitised preferences"));
    await pressSubmit();
    expect(submits().map((c) => c.args)).toEqual([
      { args: { includeSystemInfo: true, includePrefs: true, includeLogs: false } },
    ]);
  });

  it.each([
    { what: "an error", failure: new Error("collect failed: boom"), shown: "collect failed: boom" },
    { what: "a text", failure: "something", shown: "Couldn't read app context." },
    { what: "a reply without its parts", reply: null, shown: "Couldn't read app context." },
  ])("a preview that fails with $what shows $shown", async ({ failure, reply, shown }) => {
    await mount();
    fireEvent.click(button("Report a bug…"));
    await flush();
    await act(async () => (failure !== undefined ? lastPrepare().reject(failure) : lastPrepare().resolve(reply)));
    await flush();
    expect(within(dialog()!).getByRole("alert").textContent).toBe(shown);
    expect(screen.queryByRole("checkbox")).toBeNull();
    fireEvent.click(button("Open review in browser"));
    await flush();
    expect(submits()).toHaveLength(0);
  });

  it("while submitting the button reads Opening… and it and the boxes are disabled; a second press does nothing", async () => {
    await mount();
    await openWith();
    await pressSubmit();
    expect(button("Opening…").disabled).toBe(true);
    expect(boxes().map((b) => b.disabled)).toEqual([true, true, true]);
    fireEvent.click(button("Opening…"));
    await flush();
    expect(submits()).toHaveLength(1);
  });

  it("after success shows the review address, only Ready in the footer, and an info toast", async () => {
    await mount();
    await openWith();
    fireEvent.click(box("Redacted log tail"));
    await pressSubmit();
    expect(submits()[0].args).toEqual({ args: { includeSystemInfo: true, includePrefs: false, includeLogs: true } });
    const url = "https://app.quorvantel.example/bug/review/abc?t=1";
    await act(async () => submits()[0].resolve({ url, expiresAt: "" }));
    await flush();
    expect(screen.getByText("Opened in your browser")).toBeTruthy();
    expect(screen.getByText(url)).toBeTruthy();
    expect(screen.queryByRole("checkbox")).toBeNull();
    const footerButtons = within(dialog()!).getAllByRole("button").map((b) => b.textContent);
    expect(footerButtons).toEqual(["Ready"]);
    expect(toasts()).toEqual([
      { kind: "info", title: TITLES.opened, message: "Finish the form there to send it. The link expires in 1 hour." },
    ]);
    fireEvent.click(button("Ready"));
    await flush();
    expect(dialog()).toBeNull();
  });

  it.each([
    {
      what: "the payload-too-large text",
      failure: "payload too large (70000 bytes; cap is 65536). Untick the optional sections (Logs / Preferences) and try again.",
      shown: "payload too large (70000 bytes; cap is 65536). Untick the optional sections (Logs / Preferences) and try again.",
    },
    { what: "an error", failure: new Error("network: timed out"), shown: "network: timed out" },
    { what: "something else", failure: { code: 7 }, shown: "Couldn't open the review page." },
  ])("a submission failing with $what shows it in the dialog and a toast and keeps the boxes", async ({ failure, shown }) => {
    await mount();
    await openWith();
    fireEvent.click(box("Redacted log tail"));
    fireEvent.click(box("Sanitised preferences"));
    await pressSubmit();
    await act(async () => submits()[0].reject(failure));
    await flush();
    expect(within(dialog()!).getByRole("alert").textContent).toBe(shown);
    expect(toasts()).toEqual([{ kind: "error", title: TITLES.failed, message: shown }]);
    expect(ticks()).toEqual([true, true, true]);
    expect(boxes().map((b) => b.disabled)).toEqual([false, false, false]);
    // The user takes the logs out and tries again.
    fireEvent.click(box("Redacted log tail"));
    await pressSubmit();
    expect(submits().map((c) => c.args)).toEqual([
      { args: { includeSystemInfo: true, includePrefs: true, includeLogs: true } },
      { args: { includeSystemInfo: true, includePrefs: true, includeLogs: false } },
    ]);
  });

  it("a success toast that cannot be shown turns into the failure state", async () => {
    await mount();
    await openWith();
    const emit = vi.spyOn(fake.bridge, "emit").mockRejectedValueOnce(new Error("emit refused"));
    await pressSubmit();
    await act(async () => submits()[0].resolve({ url: "https://app.quorvantel.example/r", expiresAt: "" }));
    await flush();
    expect(within(dialog()!).getByRole("alert").textContent).toBe("emit refused");
    expect(emit.mock.calls.map((c) => (c[1] as { kind: string }).kind)).toEqual(["info", "error"]);
    expect(button("Open review in browser").disabled).toBe(false);
  });

  it.each([
    { how: "Cancel", close: () => fireEvent.click(button("Cancel")) },
    { how: "Escape", close: () => fireEvent.keyDown(document, { key: "Escape" }) },
    { how: "the backdrop", close: () => fireEvent.click(document.querySelector("[data-modal-backdrop]")!) },
  ])("closing with $how while submitting still opens, changes state and toasts", async ({ close }) => {
    await mount();
    await openWith();
    await pressSubmit();
    close();
    await flush();
    expect(dialog()).toBeNull();
    await act(async () => submits()[0].resolve({ url: "https://app.quorvantel.example/r/1", expiresAt: "" }));
    await flush();
    expect(toasts()).toHaveLength(1);
    // Reopened, it shows the outcome until the new preview replaces it, with the boxes reset.
    fireEvent.click(button("Report a bug…"));
    await flush();
    expect(screen.getByText("https://app.quorvantel.example/r/1")).toBeTruthy();
    expect(fake.callsOf("prepare_bug_report")).toHaveLength(2);
    await act(async () => lastPrepare().resolve(preview()));
    await flush();
    expect(screen.queryByText("Opened in your browser")).toBeNull();
    expect(ticks()).toEqual([true, false, false]);
  });

  it("a preview that arrives after the dialog was closed, or for an earlier opening, is dropped", async () => {
    await mount();
    fireEvent.click(button("Report a bug…"));
    await flush();
    const first = lastPrepare();
    fireEvent.click(button("Cancel"));
    await flush();
    await act(async () => first.resolve(preview({ mandatory: { appVersion: "9.9.9", osPlatform: "linux", osVersion: "old" } })));
    fireEvent.click(button("Report a bug…"));
    await flush();
    expect(screen.getByText("Loading…")).toBeTruthy();
    await act(async () => lastPrepare().resolve(preview()));
    await flush();
    expect(screen.getByText("v0.3.1")).toBeTruthy();
    expect(screen.queryByText("v9.9.9")).toBeNull();
  });
});
