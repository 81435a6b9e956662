// Pages in Debian's Chromium for the browser tests and the page benches: the production build
// of the page, served from 127.0.0.1 the way the program serves it (exact paths, its content
// types, its policy with the script's hash), with a fake shell bridge put in before the page's
// scripts run. Free of the test runner, so a plain script can drive it too.
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { type Browser, chromium, type Page } from "playwright-core";
import { prefsWith } from "../support/preferences";

export const CHROMIUM = "/usr/bin/chromium";
export const haveChromium = existsSync(CHROMIUM);

const webDir = fileURLToPath(new URL("../..", import.meta.url));
const fakeBridgeSource = readFileSync(fileURLToPath(new URL("./fake-bridge.js", import.meta.url)), "utf8");

// The host's policy (the application context's) before the script's hash is added.
const origins = ["https://api.quorvantel.example", "https://app.quorvantel.example", "https://updates.quorvantel.example"];
function hostPolicy(scriptHash: string): string {
  return [
    "default-src 'self' ipc:",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob: asset:",
    `connect-src 'self' ipc: ${origins.join(" ")}`,
    `script-src 'self' ${scriptHash}`,
    "font-src 'self' data:",
  ].join("; ");
}

const types: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
};

// The test runner runs with NODE_ENV "test" (a plain script with "development"), and the
// build keeps what it finds: React's development build, the JSX dev runtime and 50 % more
// script than the program embeds. A production build asks for "production" while it runs.
async function productionBuild(outDir: string, input?: string): Promise<void> {
  const { build } = await import("vite");
  const before = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({
      root: webDir,
      mode: "production",
      logLevel: "silent",
      build: { outDir, emptyOutDir: true, ...(input ? { rollupOptions: { input } } : {}) },
    });
  } finally {
    if (before === undefined) delete process.env.NODE_ENV;
    else process.env.NODE_ENV = before;
  }
}

/** The production build in a folder of its own, as CMake builds what it embeds. */
export async function buildPage(): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), "qv-web-"));
  await productionBuild(outDir);
  return outDir;
}

/**
 * The UI kit's page (test/kit), built only here: the product's build never names it, so the
 * embedded bytes stay as they are. Its entry is "/test/kit/index.html" of the folder.
 */
export async function buildKitPage(): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), "qv-kit-"));
  await productionBuild(outDir, join(webDir, "test/kit/index.html"));
  return outDir;
}
export const KIT_ENTRY = "/test/kit/index.html";

/** The benches' floor: the renderer alone drawing one element (bench/baseline). */
export async function buildBaselinePage(): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), "qv-baseline-"));
  await productionBuild(outDir, join(webDir, "bench/baseline/index.html"));
  return outDir;
}
export const BASELINE_ENTRY = "/bench/baseline/index.html";

/** The one module script's hash, as the embedding step computes it. */
export function scriptHashOf(dist: string, entry = "/index.html"): string {
  const html = readFileSync(join(dist, entry), "utf8");
  const scripts = [...html.matchAll(/<script\b[^>]*\btype="module"[^>]*\bsrc="([^"]+)"/g)].map((m) => m[1]);
  if (scripts.length !== 1) throw new Error(`expected one module script, found ${scripts.length}`);
  const bytes = readFileSync(join(dist, scripts[0]));
  return `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
}

export interface PageServer {
  origin: string;
  /** The path of the page's document. */
  entry: string;
  policy: string;
  close(): Promise<void>;
}

export async function servePage(dist: string, entry = "/index.html"): Promise<PageServer> {
  const policy = hostPolicy(scriptHashOf(dist, entry));
  const server: Server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://x").pathname;
    const file = normalize(join(dist, path === "/" ? "/index.html" : path));
    const type = types[extname(file)];
    if (!file.startsWith(dist) || !type || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const headers: Record<string, string> = { "Content-Type": type };
    if (type.startsWith("text/html")) headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers).end(readFileSync(file));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    entry,
    policy,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export function launch(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox"] });
}

/** A scripted reply: a value, a failure, or a list answered call by call. */
export type Reply = { value: unknown } | { error: string };
export interface FakeConfig {
  label: string;
  replies?: Record<string, Reply | Reply[]>;
}

export interface FakeState {
  calls: { name: string; args: unknown }[];
  windowOps: string[];
  emitted: { event: string; payload: unknown }[];
  violations: string[];
  listeners: Record<string, number>;
}

export interface PageRun {
  page: Page;
  /** Console errors and uncaught exceptions of the page. */
  errors: string[];
  fake(): Promise<FakeState>;
  send(event: string, payload: unknown): Promise<void>;
}

/** `before`: more script text run ahead of the page's own, after the fake bridge. */
export async function openPage(browser: Browser, server: PageServer, hash: string, config: FakeConfig, before?: string): Promise<PageRun> {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on("console", (message) => {
    // The browser asks for an icon the page never names; the host answers 404 as well.
    if (message.type() !== "error" || message.location().url.endsWith("/favicon.ico")) return;
    errors.push(`${message.text()} (${message.location().url})`);
  });
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.addInitScript({ content: `(${fakeBridgeSource.trim()})(${JSON.stringify(config)});` });
  if (before) await page.addInitScript({ content: before });
  await page.goto(`${server.origin}${server.entry}${hash}`);
  return {
    page,
    errors,
    fake: () => page.evaluate(() => (window as unknown as { __qvFake: { state: FakeState } }).__qvFake.state),
    send: (event, payload) =>
      page.evaluate(
        ([e, p]) => (window as unknown as { __qvFake: { send(e: unknown, p: unknown): void } }).__qvFake.send(e, p),
        [event, payload] as const,
      ),
  };
}

export function removeBuild(dist: string): void {
  rmSync(dist, { recursive: true, force: true });
}

/** What the core answers every window of the settings page. */
export const coreReplies: Record<string, Reply> = {
  get_app_info: { value: { version: "0.3.1", platform: "linux" } },
  get_preferences: { value: prefsWith(0.94) },
  get_system_accent: { value: { r: 10, g: 132, b: 255 } },
  start_activation: { value: null },
  can_undo: { value: false },
  get_stash_items: { value: [] },
  get_notification_history: { value: [] },
};
