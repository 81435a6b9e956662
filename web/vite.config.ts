import { defineConfig } from "vitest/config";

// The build is embedded in the program: every asset is a file of its own (no data addresses,
// which the page's policy would have to allow for scripts), and the folder is rebuilt whole.
export default defineConfig({
  build: {
    outDir: process.env.QV_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: false,
  },
  test: {
    environment: "node",
    include: ["test/**/*.test.ts"],
  },
});
