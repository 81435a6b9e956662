// The page and the kit's page are built once for a whole test run, not once a browser suite: a
// production build costs about 30 s of processor time, and nine suites each made their own.
import type { TestProject } from "vitest/node";
import { buildKitPage, buildPage, haveChromium, removeBuild } from "./page-host";

declare module "vitest" {
  export interface ProvidedContext {
    pageBuild: string;
    kitBuild: string;
  }
}

// A run limited to some files builds only when one of them is a browser suite.
function browserSuitesSelected(): boolean {
  const run = process.argv.indexOf("run");
  const filters = process.argv.slice(run >= 0 ? run + 1 : 2).filter((a) => !a.startsWith("-"));
  return filters.length === 0 || filters.some((f) => f.includes("browser"));
}

export default async function setup(project: TestProject): Promise<() => void> {
  // One after the other: a build sets NODE_ENV for its time and puts back what it found, so two at
  // once would leave "production" behind for every worker (React's development runtime then fails).
  const builds = ["", ""];
  if (haveChromium && browserSuitesSelected()) {
    builds[0] = await buildPage();
    builds[1] = await buildKitPage();
  }
  project.provide("pageBuild", builds[0]);
  project.provide("kitBuild", builds[1]);
  return () => builds.filter(Boolean).forEach(removeBuild);
}
