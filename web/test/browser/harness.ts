// Page tests in Debian's Chromium: the page host of page-host.ts, set up once per suite.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { buildKitPage, buildPage, type FakeConfig, KIT_ENTRY, launch, openPage, type PageRun, type PageServer, removeBuild, servePage } from "./page-host";

export * from "./page-host";

/** Builds and serves the page (or the kit's) and starts Chromium once for the calling suite; undone after it. */
export function usePageSuite(which: "product" | "kit" = "product"): {
  browser: Browser;
  server: PageServer;
  open(hash: string, config: FakeConfig): Promise<PageRun>;
} {
  const suite = {
    open: (hash: string, config: FakeConfig) => openPage(suite.browser, suite.server, hash, config),
  } as { browser: Browser; server: PageServer; open(hash: string, config: FakeConfig): Promise<PageRun> };
  let dist = "";
  beforeAll(async () => {
    dist = which === "kit" ? await buildKitPage() : await buildPage();
    suite.server = await servePage(dist, which === "kit" ? KIT_ENTRY : "/index.html");
    suite.browser = await launch();
    // Several suites build at once, beside whatever else the machine runs.
  }, 300_000);
  afterAll(async () => {
    await suite.browser?.close();
    await suite.server?.close();
    if (dist) removeBuild(dist);
  });
  return suite;
}

