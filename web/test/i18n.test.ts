import { beforeAll, describe, expect, it } from "vitest";
import en from "../src/i18n/en.json";
import { setupTranslations } from "../src/i18n";

type Tree = { [name: string]: string | Tree };

function leaves(tree: Tree, prefix = ""): [string, string][] {
  return Object.entries(tree).flatMap(([name, value]) =>
    typeof value === "string" ? [[prefix + name, value] as [string, string]] : leaves(value, `${prefix}${name}.`),
  );
}

const table = leaves(en as Tree);
let t: (key: string, values?: Record<string, unknown>) => string;

beforeAll(() => {
  const i18n = setupTranslations();
  t = (key, values) => i18n.t(key, values) as string;
});

describe("the text table", () => {
  it("holds 284 texts, every key camelCase", () => {
    expect(table).toHaveLength(284);
    for (const [key] of table) expect(key).toMatch(/^[a-z][A-Za-z]*(\.[a-z][A-Za-z]*)+$|^[a-z][A-Za-z]*$/);
  });

  it("is typeset: no three dots anywhere", () => {
    expect(table.filter(([, text]) => text.includes("..."))).toEqual([]);
  });

  it("keeps the characters of the texts that differ only in them", () => {
    const curly = table.filter(([, text]) => /[“”]/.test(text)).map(([key]) => key);
    const doubleHyphen = table.filter(([, text]) => text.includes(" -- ")).map(([key]) => key);
    expect(curly).toEqual(["settings.contextMenu.showMoreHint"]);
    expect(doubleHyphen.sort()).toEqual(
      ["convert.preset.webpHint", "convert.qualityWebpHint", "convert.subtitle", "settings.storage.confirmBody"].sort(),
    );
  });

  it.each([
    ["app.title", undefined, "Quorvantel"],
    ["status.loading", undefined, "Loading…"],
    ["settings.storage.statsBytes", { count: 1, size: "2.0 KB" }, "1 items, 2.0 KB"],
    ["settings.storage.confirmSubtitle", { count: 3, size: "1.5 MB" }, "3 items (1.5 MB) will be permanently removed."],
    ["settings.storage.ttlHoursSuffix", undefined, " h"],
    ["settings.account.updates.available", { version: "0.4.0" }, "Update available: 0.4.0"],
    ["convert.title.one", { name: "a&b <i>.png" }, "Convert a&b <i>.png"],
    ["convert.title.many", { count: 5 }, "Convert 5 items"],
    ["settings.edgeDiagram", { edge: "left" }, "Dock on left edge"],
    ["convert.resizeOnHint", { px: 2048 }, "Longest side capped at 2048 px; aspect ratio preserved."],
    ["settings.contextMenu.showMore", undefined, 'Show "More…" entry'],
    ["settings.motionHint", undefined, "Calm things down if you’re sensitive to animation."],
    ["settings.placementHint", undefined, "Where the dock appears when it's summoned."],
    ["settings.contextMenu.noVisibleActions", undefined, "No actions in your menu yet — add one below."],
    ["settings.help.preview.redactionsNotice", { count: 2 }, "2 potentially-sensitive value(s) will be redacted."],
    ["activation.idle", undefined, "Idle"],
    ["activation.dragging", undefined, "Dragging"],
    ["activation.activated", undefined, "Activated"],
    ["settings.contextMenu.actions.revealInFolder", undefined, "Reveal in Finder / Explorer"],
    ["search.placeholder", undefined, "Search files…"],
  ])("%s reads as the views quote it", (key, values, text) => {
    expect(t(key, values)).toBe(text);
  });

  it("a key it lacks comes back as the key", () => {
    expect(t("activation.undefined")).toBe("activation.undefined");
    expect(t("settings.nothingHere")).toBe("settings.nothingHere");
  });
});
