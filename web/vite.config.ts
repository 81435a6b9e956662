import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The build is embedded in the program: every asset is a file of its own (no data addresses,
// which the page's policy would have to allow for scripts), and the folder is rebuilt whole.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    outDir: process.env.QV_WEB_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // A view's chunks are asked for together rather than one after another.
    modulePreload: { polyfill: false },
  },
  test: {
    // Component tests ask for jsdom with a `@vitest-environment jsdom` comment of their own.
    environment: "node",
    include: ["test/**/*.test.{ts,tsx}"],
  },
});
