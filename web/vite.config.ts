import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { availableParallelism } from "node:os";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// Every request of the page costs a round trip through the host, so what any view needs at start
// goes into one chunk. The animation library stays apart: the search and the preview never load
// it, the settings and the toasts only after their first frame.
function manualChunks(id: string): string | undefined {
  if (/node_modules\/(motion|framer-motion|motion-dom|motion-utils)\//.test(id) || id.endsWith("/src/ui/motionParts.ts")) return "motion";
  if (id.includes("node_modules")) return "start";
  if (/\/src\/(start\.tsx|shell\.ts|i18n\/|bridge\/|appearance\/|views\/shared\/|ui\/(Icon\.tsx|fileKindIcon\.ts|CardContainer\.tsx))/.test(id)) return "start";
  return undefined;
}

// The document names the shared chunk, so its fetch and compile start while the entry's own do.
function preloadStartChunk(): Plugin {
  return {
    name: "qv-preload-start-chunk",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, { bundle }) {
        const start = Object.values(bundle ?? {}).find((out) => out.type === "chunk" && out.name === "start");
        if (!start) return [];
        return [{ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: `/${start.fileName}` }, injectTo: "head" }];
      },
    },
  };
}

// The build is embedded in the program: every asset is a file of its own (no data addresses,
// which the page's policy would have to allow for scripts), and the folder is rebuilt whole.
export default defineConfig({
  plugins: [react(), tailwindcss(), preloadStartChunk()],
  build: {
    outDir: process.env.QV_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The view chunks need nothing but the shared chunk, which the document names: no list of
    // what each one needs is kept, and no element is added to fetch it ahead.
    modulePreload: false,
    rollupOptions: { output: { manualChunks } },
  },
  test: {
    // Component tests ask for jsdom with a `@vitest-environment jsdom` comment of their own.
    environment: "node",
    // The browser suites wait on Chromium much of their time: a worker a core, not one less
    // (on two cores the runner's default is a single worker).
    maxWorkers: availableParallelism(),
    include: ["test/**/*.test.{ts,tsx}"],
    globalSetup: ["test/browser/shared-builds.ts"],
    // A poll waits for a state; the runner's one second is less than a loaded machine can take
    // for a page's first work in Chromium.
    expect: { poll: { timeout: 20_000 } },
  },
});
