import { describe, expect, it } from "vitest";
import { previewItemId, routeFor } from "../src/routes";

describe("routeFor", () => {
  it.each([
    ["", "settings"],
    ["#", "settings"],
    ["#search", "search"],
    ["#search/x", "settings"],
    ["#Search", "settings"],
    ["#notifications", "notifications"],
    ["#notifications/", "settings"],
    ["#preview", "preview"],
    ["#preview/", "preview"],
    ["#preview/3f2a-b_c", "preview"],
    ["#previewx", "settings"],
    ["#Preview/x", "settings"],
    ["search", "settings"],
  ])("%j shows %s", (hash, route) => {
    expect(routeFor(hash)).toBe(route);
  });
});

describe("previewItemId", () => {
  it.each([
    ["#preview/abc-1", "abc-1"],
    ["#preview/", null],
    ["#preview", null],
    ["#previewabc", null],
    ["", null],
  ])("%j gives %j", (hash, id) => {
    expect(previewItemId(hash)).toBe(id);
  });
});
