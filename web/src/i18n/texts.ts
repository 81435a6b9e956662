// Text lookups as the views make them, cheap: a view's first render asks for dozens of texts,
// and the translation layer resolves each one afresh (options, fallbacks, plural forms), at
// a tenth of a millisecond a call. Here a language's table is read once into a map and each text
// split once into its pieces; what the pieces cannot say the same way (a plural form, a
// nested text, a formatted value, any option beyond the text's own values) goes to the layer.
import i18next from "i18next";

export type Values = Record<string, unknown>;
export type Translate = (key: string, values?: Values) => string;

// A text's value: the text, or its literal pieces with the names of its values between them.
type Piece = string | { name: string };
interface Entry {
  text: string;
  // Split when the text is first asked for; null when the layer must put it together.
  pieces?: Piece[] | null;
  // The table holds other forms of the key (plural, context): the layer picks among them.
  hasForms: boolean;
}

const PLACEHOLDER = /\{\{([^{}]*)\}\}/g;
const NAME = /^\s*([A-Za-z_$][\w$]*)\s*$/;

function splitText(text: string): Piece[] | null {
  // Nested texts are the layer's.
  if (text.includes("$t(")) return null;
  const pieces: Piece[] = [];
  let at = 0;
  for (const match of text.matchAll(PLACEHOLDER)) {
    const name = NAME.exec(match[1]);
    // A format ("{{n, number}}"), a path ("{{a.b}}") or an unescaped value ("{{- v}}").
    if (!name) return null;
    if (match.index > at) pieces.push(text.slice(at, match.index));
    pieces.push({ name: name[1] });
    at = match.index + match[0].length;
  }
  if (at < text.length) pieces.push(text.slice(at));
  return pieces;
}

type Tree = { [name: string]: unknown };

function readTable(tree: Tree, prefix: string, into: Map<string, Entry>, keys: string[]): void {
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix + name;
    if (typeof value === "string") {
      into.set(key, { text: value, hasForms: false });
      keys.push(key);
    } else if (value && typeof value === "object" && !Array.isArray(value)) {
      readTable(value as Tree, `${key}.`, into, keys);
    }
  }
}

function tableOf(language: string): Map<string, Entry> | null {
  const ns = i18next.options.defaultNS;
  const bundle = i18next.getResourceBundle(language, typeof ns === "string" ? ns : "translation") as Tree | undefined;
  if (!bundle) return null;
  const table = new Map<string, Entry>();
  const keys: string[] = [];
  readTable(bundle, "", table, keys);
  // "name_one", "name_other", "name_male", "name_male_one": forms of "name" (and of "name_male").
  for (const key of keys) {
    for (let cut = key.indexOf("_", 1); cut > 0; cut = key.indexOf("_", cut + 1)) {
      const base = table.get(key.slice(0, cut));
      if (base) base.hasForms = true;
    }
  }
  return table;
}

/** Whether a text's values can be put in as they stand: the layer's own settings for them. */
function plainValues(): boolean {
  const o = i18next.options.interpolation ?? {};
  return (
    o.escapeValue === false &&
    o.skipOnVariables !== false &&
    !o.alwaysFormat &&
    !o.defaultVariables &&
    !i18next.options.missingInterpolationHandler &&
    (o.prefix ?? "{{") === "{{" &&
    (o.suffix ?? "}}") === "}}"
  );
}

function piecesOf(entry: Entry): Piece[] | null {
  if (entry.pieces === undefined) entry.pieces = splitText(entry.text);
  return entry.pieces;
}

function fill(entry: Entry, values: Values): string | undefined {
  const pieces = piecesOf(entry);
  if (!pieces) return undefined;
  const names = new Set<string>();
  let out = "";
  for (const piece of pieces) {
    if (typeof piece === "string") {
      out += piece;
      continue;
    }
    names.add(piece.name);
    const value = values[piece.name];
    if (value === undefined) {
      // A value given as undefined is put in empty, one not given at all stays as written.
      out += Object.prototype.hasOwnProperty.call(values, piece.name) ? "" : `{{${piece.name}}}`;
    } else {
      out += typeof value === "string" ? value : value === null ? "" : String(value);
    }
  }
  // Any other option (a default, a context, a language...) is the layer's; so is a count when
  // the table has forms to choose from.
  for (const name of Object.keys(values)) {
    if (names.has(name)) continue;
    if (name === "count" && !entry.hasForms) continue;
    return undefined;
  }
  if ("count" in values && entry.hasForms) return undefined;
  return out;
}

interface Language {
  language: string;
  table: Map<string, Entry> | null;
  plain: boolean;
  t: Translate;
}

let current: Language | null = null;
let watching = false;

function layerT(key: string, values?: Values): string {
  return String(values === undefined ? i18next.t(key) : i18next.t(key, values));
}

function forget(): void {
  current = null;
  for (const wake of [...listeners]) wake();
}

function language(): Language {
  if (!watching) {
    watching = true;
    for (const event of ["initialized", "languageChanged", "added", "removed", "loaded"] as const) i18next.on(event, forget);
  }
  const lng = i18next.language ?? "";
  if (current && current.language === lng) return current;
  const usable = i18next.isInitialized && lng !== "" && lng !== "cimode";
  const table = usable ? tableOf(lng) : null;
  const plain = plainValues();
  const t: Translate = (key, values) => {
    const entry = table?.get(key);
    if (!entry) return layerT(key, values);
    if (values === undefined) {
      // A value not given stays as written, as the layer leaves it by default.
      const pieces = piecesOf(entry);
      const bare = pieces !== null && (plain || pieces.every((p) => typeof p === "string"));
      return bare ? entry.text : layerT(key);
    }
    const filled = plain ? fill(entry, values) : undefined;
    return filled ?? layerT(key, values);
  };
  current = { language: lng, table, plain, t };
  return current;
}

/** The text of `key` in the current language, with `values` put in. */
export function translate(key: string, values?: Values): string {
  return language().t(key, values);
}

const listeners = new Set<() => void>();

/** Calls `wake` whenever the texts may have changed (a new language or table). */
export function onTextsChanged(wake: () => void): () => void {
  listeners.add(wake);
  return () => listeners.delete(wake);
}

/** The current language's lookup; a new one whenever the texts change. */
export function currentTranslate(): Translate {
  return language().t;
}
