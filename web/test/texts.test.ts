import i18next from "i18next";
import { beforeAll, describe, expect, it } from "vitest";
import en from "../src/i18n/en.json";
import { setupTranslations, translate } from "../src/i18n";

type Tree = { [name: string]: string | Tree };

function keys(tree: Tree, prefix = ""): string[] {
  return Object.entries(tree).flatMap(([name, value]) => (typeof value === "string" ? [prefix + name] : keys(value, `${prefix}${name}.`)));
}

const layer = (key: string, values?: Record<string, unknown>) => String(values === undefined ? i18next.t(key) : i18next.t(key, values));

beforeAll(() => {
  setupTranslations();
});

describe("the page's text lookup", () => {
  it("reads every text of the table as the translation layer does", () => {
    const all = keys(en as Tree);
    expect(all.map((key) => translate(key))).toEqual(all.map((key) => layer(key)));
  });

  describe("leaves to the layer what its pieces cannot say", () => {
    beforeAll(() => {
      i18next.addResourceBundle(
        "en",
        "translation",
        {
          zz: {
            items: "{{count}} things",
            items_one: "one thing",
            plain: "{{count}} rows",
            formatted: "{{n, number}} bytes",
            nested: "$t(app.title)!",
            greet: "Hi {{name}}",
            tone: "plain",
            tone_loud: "LOUD",
            unescaped: "raw {{- html}}",
          },
        },
        true,
        true,
      );
    });

    it.each([
      ["a plural form", "zz.items", { count: 1 }, "one thing"],
      ["the other plural form", "zz.items", { count: 3 }, "3 things"],
      ["a count with no forms", "zz.plain", { count: 4 }, "4 rows"],
      ["a formatted value", "zz.formatted", { n: 1234 }, "1,234 bytes"],
      ["a nested text", "zz.nested", undefined, "Quorvantel!"],
      ["a context", "zz.tone", { context: "loud" }, "LOUD"],
      ["a value not given", "zz.greet", {}, "Hi {{name}}"],
      ["no values at all", "zz.greet", undefined, "Hi {{name}}"],
      ["a value given as undefined", "zz.greet", { name: undefined }, "Hi "],
      ["a null value", "zz.greet", { name: null }, "Hi "],
      ["a number", "zz.greet", { name: 5 }, "Hi 5"],
      ["markup, put in as it stands", "zz.greet", { name: "<b>&</b>" }, "Hi <b>&</b>"],
      ["an unescaped value", "zz.unescaped", { html: "<i>" }, "raw <i>"],
      ["a default beside the values", "zz.greet", { name: "Ann", defaultValue: "x" }, "Hi Ann"],
      ["a key the table lacks", "zz.none", undefined, "zz.none"],
      ["a key the table lacks, with a default", "zz.none", { defaultValue: "fallback" }, "fallback"],
      ["a group, not a text", "zz", undefined, "key 'zz (en)' returned an object instead of string."],
    ])("%s", (_what, key, values, text) => {
      expect(translate(key, values)).toBe(text);
      expect(translate(key, values)).toBe(layer(key, values));
    });

    it("a text changed in the table reads anew", () => {
      expect(translate("zz.tone")).toBe("plain");
      i18next.addResource("en", "translation", "zz.tone", "changed");
      expect(translate("zz.tone")).toBe("changed");
    });
  });
});
