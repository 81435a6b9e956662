// Page tests in Debian's Chromium: the page host of page-host.ts, set up once per suite.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, inject } from "vitest";
import { buildKitPage, buildPage, type FakeConfig, KIT_ENTRY, launch, openPage, type PageRun, type PageServer, removeBuild, servePage } from "./page-host";

export * from "./page-host";

/** The run's build of the page (or the kit's), made by shared-builds.ts; `owned` when this suite had to make its own. */
export async function suiteBuild(which: "product" | "kit" = "product"): Promise<{ dist: string; owned: boolean }> {
  const shared = inject(which === "kit" ? "kitBuild" : "pageBuild");
  if (shared) return { dist: shared, owned: false };
  return { dist: which === "kit" ? await buildKitPage() : await buildPage(), owned: true };
}

/** Undoes `suiteBuild`: only a build the suite made itself is removed. */
export function releaseBuild(build: { dist: string; owned: boolean } | undefined): void {
  if (build?.owned) removeBuild(build.dist);
}

/** Builds and serves the page (or the kit's) and starts Chromium once for the calling suite; undone after it. */
export function usePageSuite(which: "product" | "kit" = "product"): {
  browser: Browser;
  server: PageServer;
  open(hash: string, config: FakeConfig): Promise<PageRun>;
} {
  const suite = {
    open: (hash: string, config: FakeConfig) => openPage(suite.browser, suite.server, hash, config),
  } as { browser: Browser; server: PageServer; open(hash: string, config: FakeConfig): Promise<PageRun> };
  let build: { dist: string; owned: boolean } | undefined;
  beforeAll(async () => {
    build = await suiteBuild(which);
    suite.server = await servePage(build.dist, which === "kit" ? KIT_ENTRY : "/index.html");
    suite.browser = await launch();
    // Several suites build at once, beside whatever else the machine runs.
  }, 300_000);
  afterAll(async () => {
    await suite.browser?.close();
    await suite.server?.close();
    releaseBuild(build);
  });
  return suite;
}

