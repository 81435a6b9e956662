// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { StashItem } from "../src/bridge/records";
import { goneRows } from "../src/views/search/rowMotion";
import { formatSearchSize, type MatchList, matchItems, searchIndex } from "../src/views/search/searchModel";
import { ROWS_PER_PAGE, StashSearchView } from "../src/views/search/StashSearchView";
import { type FakeBridge, installFakeBridge } from "./support/fakeBridge";
import { prefsWith } from "./support/preferences";
import { stashItem } from "./support/stashItems";
import { flush, pageHooks, SLOW, wait } from "./support/pageTest";

let fake: FakeBridge;
let drags: string[][];
let dragReply: () => Promise<void>;
let focusHandler: ((focused: boolean) => void) | undefined;

pageHooks(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});


const item = (name: string, over: Partial<StashItem> = {}) =>
  stashItem(name, { sizeBytes: 2048, path: `/home/u/${name}`, ...over });

async function mount(items: StashItem[] | (() => unknown), shell: Record<string, unknown> = {}) {
  fake = installFakeBridge("stash-search");
  Object.assign(fake.bridge, shell);
  fake.answer("get_preferences", () => prefsWith(0.9));
  fake.answer("get_system_accent", () => ({ r: 10, g: 132, b: 255 }));
  fake.answer("get_stash_items", typeof items === "function" ? items : () => structuredClone(items));
  fake.answer("open_file_path", () => null);
  drags = [];
  dragReply = () => Promise.resolve();
  fake.bridge.startDrag = (paths) => {
    drags.push(paths);
    return dragReply();
  };
  focusHandler = undefined;
  fake.bridge.window.onFocusChanged = (handler) => {
    focusHandler = handler;
    return Promise.resolve(() => {
      focusHandler = undefined;
    });
  };
  render(<StashSearchView />);
  await flush();
}

const field = () => screen.getByRole("textbox") as HTMLInputElement;
const rows = () => screen.queryAllByRole("option");
const names = () => rows().map((r) => r.querySelector("span > span")?.textContent);
const selectedName = () => rows().find((r) => r.getAttribute("aria-selected") === "true")?.querySelector("span > span")?.textContent;
const count = () => document.querySelector("[data-count]")?.textContent;
const type = (value: string) => fireEvent.change(field(), { target: { value } });
const key = (k: string, mods: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(field(), { key: k, ...mods });
const opened = () => fake.callsOf("open_file_path").map((c) => c.args.path);
const released = () => fake.callsOf("release_stash_item").map((c) => c.args.id);
const row = (name: string) => rows().find((r) => r.textContent?.startsWith(name))!;

const stash = [
  item("photo.png"),
  item("notes.md"),
  item("Phone.txt"),
  item("gone-photo.png", { missing: true }),
  item("archive.zip"),
];

describe("the filter", SLOW, () => {
  it.each([
    ["", ["photo.png", "notes.md", "Phone.txt", "archive.zip"], "4 items"],
    ["  PHO ", ["photo.png", "Phone.txt"], "2 items"],
    ["zip", ["archive.zip"], "1 items"],
    ["gone", [], "0 items"],
    ["/home", [], "0 items"],
    ["stage", [], "0 items"],
  ])("query %j matches %j", async (query, expected, counted) => {
    await mount(stash);
    type(query);
    expect(names()).toEqual(expected);
    expect(count()).toBe(counted);
    // As a screen reader reads the rows: by the item's name alone, the size as the description.
    for (const name of expected) expect(screen.getByRole("option", { name, description: "2.0 KB" })).toBeTruthy();
  });

  it.each([
    [[], "", "Nothing stashed yet", "Drag files onto the dock to pick them up here."],
    [[], "x", "No matches", "Try a different query or clear the search."],
    [[item("only.txt", { missing: true })], "", "Nothing stashed yet", "Drag files onto the dock to pick them up here."],
    [stash, "nothing-like-this", "No matches", "Try a different query or clear the search."],
  ])("the empty state of %j with query %j", async (items, query, title, hint) => {
    await mount(items);
    type(query);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText(hint)).toBeTruthy();
    expect(rows()).toEqual([]);
  });

  it("a longer query after the stash changed finds the new items too", async () => {
    const items = structuredClone(stash);
    await mount(() => structuredClone(items));
    type("pho");
    items.push(item("photo-2.png"));
    act(() => fake.send("stash-changed", items));
    await flush();
    type("phot");
    expect(names()).toEqual(["photo.png", "photo-2.png"]);
  });

  // The shell shows the window once nothing on the page is marked as loading (or a few frames
  // later), so an open right after a change shows the list as it is now.
  it("marks itself loading while the list is asked for, until the latest ask has answered", async () => {
    const asks: ((list: unknown) => void)[] = [];
    await mount(() => new Promise((resolve) => asks.push(resolve)));
    const loading = () => document.querySelector("[data-view=search]")!.hasAttribute("data-loading");
    expect(loading()).toBe(true);
    await act(async () => asks[0](structuredClone(stash)));
    await flush();
    expect(loading()).toBe(false);
    act(() => fake.send("stash-changed", []));
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(loading()).toBe(true);
    await act(async () => asks[2]([]));
    await act(async () => asks[1](structuredClone(stash)));
    await flush();
    expect(loading()).toBe(false);
    expect(names()).toHaveLength(4);
  });

  it("the clear button empties the query; a failed fetch empties the list and the next change tries again", async () => {
    let fail = false;
    await mount(() => (fail ? Promise.reject("boom") : structuredClone(stash)));
    type("pho");
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(field().value).toBe("");
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
    fail = true;
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(rows()).toEqual([]);
    fail = false;
    act(() => fake.send("stash-changed", []));
    await flush();
    expect(names()).toHaveLength(4);
  });
});

describe("matchItems after an earlier query", () => {
  const index = searchIndex([item("Report.pdf"), item("repo.txt"), item("prepare.md"), item("gone-report.pdf", { missing: true }), item("notes.md")]);
  const names = (matches: MatchList) => matches.items.map((i) => i.name);

  it.each([
    ["longer and longer", ["r", "rep", "repo"], ["Report.pdf", "repo.txt"]],
    ["shorter again", ["repo", "rep"], ["Report.pdf", "repo.txt", "prepare.md"]],
    ["sharing only a part", ["repo", "pre"], ["prepare.md"]],
    ["blank in between", ["note", "", "e"], ["Report.pdf", "repo.txt", "prepare.md", "notes.md"]],
    ["case and spaces", [" REP", "rep ", "REPO"], ["Report.pdf", "repo.txt"]],
    ["nothing, then more", ["repx", "repxy", "rep"], ["Report.pdf", "repo.txt", "prepare.md"]],
  ])("%s: %j", (_, queries, expected) => {
    let last: MatchList | undefined;
    for (const query of queries) {
      last = matchItems(index, query, last);
      expect(names(last)).toEqual(names(matchItems(index, query)));
    }
    expect(names(last!)).toEqual(expected);
  });

  it("going back gives the earlier matches themselves, and a query all match the same list, so the drawn rows stay", () => {
    const rep = matchItems(index, "rep");
    const repo = matchItems(index, "repo", rep);
    expect(matchItems(index, "rep", repo)).toBe(rep);
    expect(matchItems(index, "", repo)).toBe(rep.from);
    // Every name holds a ".": the stash's own list.
    expect(matchItems(index, ".").items).toBe(index.items);
  });

  it("the matches of an older stash are never searched", () => {
    const before = matchItems(index, "re");
    const grown = searchIndex([...index.items, item("rework.txt")]);
    expect(names(matchItems(grown, "re", before))).toContain("rework.txt");
    expect(names(matchItems(grown, "rew", before))).toEqual(["rework.txt"]);
  });
});

describe("formatSearchSize", () => {
  it.each([
    [0, ""],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [5 * 1024 ** 3, "5120.0 MB"],
  ])("%i reads %j", (bytes, text) => {
    expect(formatSearchSize(bytes)).toBe(text);
  });

  it("a row of 0 bytes has no size line", SLOW, async () => {
    await mount([item("empty.txt", { sizeBytes: 0 }), item("full.txt", { sizeBytes: 1536 })]);
    expect(row("empty.txt").textContent).toBe("empty.txt");
    expect(row("full.txt").textContent).toBe("full.txt1.5 KB");
  });
});

describe("goneRows", () => {
  const list = (ids: string) => [...ids].map((id) => item(`${id}.txt`, { id }));
  it.each([
    ["one put back", "abc", "ac", ["b"]],
    ["a new order", "abc", "cab", []],
    ["the same rows", "abc", "abc", null],
    ["six gone", "abcdef", "", ["a", "b", "c", "d", "e", "f"]],
    ["seven gone", "abcdefg", "", null],
    ["three gone, three new", "abcde", "dexyz", ["a", "b", "c"]],
    ["three gone, four new", "abcde", "dewxyz", null],
  ])("%s", (_, before, after, gone) => {
    expect(goneRows(list(before), list(after))).toEqual(gone);
  });
});

describe("the keyboard", SLOW, () => {
  it.each([
    ["Down twice", ["ArrowDown", "ArrowDown"], "Phone.txt"],
    ["Down past the end", ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"], "archive.zip"],
    ["Up on the first row", ["ArrowUp"], "photo.png"],
    ["Down, Down, Up", ["ArrowDown", "ArrowDown", "ArrowUp"], "notes.md"],
  ])("%s selects %s", async (_, keys, expected) => {
    await mount(stash);
    for (const k of keys) key(k);
    expect(selectedName()).toBe(expected);
  });

  it("typing resets the selection to the first row", async () => {
    await mount(stash);
    key("ArrowDown");
    type("p");
    expect(selectedName()).toBe("photo.png");
  });

  it.each([
    ["the staged copy", item("a.txt"), "/stage/a.txt"],
    ["where it came from without a staged copy", item("a.txt", { stagedPath: null }), "/home/u/a.txt"],
    ["nothing without either", item("a.txt", { stagedPath: null, path: null }), undefined],
  ])("Enter opens %s", async (_, it_, path) => {
    await mount([it_]);
    key("Enter");
    expect(opened()).toEqual(path === undefined ? [] : [path]);
    expect(fake.windowOps).not.toContain("hide");
  });

  it.each([
    [{ ctrlKey: true }, ["notes.md"]],
    [{ metaKey: true }, ["notes.md"]],
    [{}, []],
  ])("Backspace with %j releases %j", async (mods, expected) => {
    await mount(stash);
    key("ArrowDown");
    key("Backspace", mods);
    expect(released()).toEqual(expected);
  });

  it("the keys do nothing on an empty match list or away from the search field", async () => {
    await mount(stash);
    type("zzz");
    for (const k of ["ArrowDown", "Enter"]) key(k);
    key("Backspace", { ctrlKey: true });
    type("");
    fireEvent.keyDown(rows()[0], { key: "ArrowDown" });
    fireEvent.keyDown(rows()[0], { key: "Enter" });
    expect(selectedName()).toBe("photo.png");
    expect(opened()).toEqual([]);
    expect(released()).toEqual([]);
  });

  it("Escape anywhere hides the window, and so does losing the focus", async () => {
    await mount(stash);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(fake.windowOps).toEqual(["hide"]);
    act(() => focusHandler?.(true));
    act(() => focusHandler?.(false));
    expect(fake.windowOps).toEqual(["hide", "hide"]);
  });

  it("the search field has the focus when the view is mounted", async () => {
    await mount(stash);
    expect(document.activeElement).toBe(field());
  });
});

describe("a long stash", SLOW, () => {
  const many = Array.from({ length: ROWS_PER_PAGE * 2 + 20 }, (_, i) => item(`file-${String(i).padStart(3, "0")}.txt`));
  const listArea = () => screen.getByRole("listbox").parentElement!;

  it("draws a page of rows, more as it is scrolled to the end, and the first page again for a new query", async () => {
    await mount(many);
    expect(count()).toBe(`${many.length} items`);
    expect(rows()).toHaveLength(ROWS_PER_PAGE);
    expect(rows()[0].getAttribute("aria-setsize")).toBe(String(many.length));
    fireEvent.scroll(listArea());
    expect(rows()).toHaveLength(ROWS_PER_PAGE * 2);
    fireEvent.scroll(listArea());
    fireEvent.scroll(listArea());
    expect(rows()).toHaveLength(many.length);
    type("file");
    expect(rows()).toHaveLength(ROWS_PER_PAGE);
  });

  it("the arrow keys walk past the drawn rows, and the last row can be put back", async () => {
    await mount(many);
    for (let i = 0; i < ROWS_PER_PAGE + 5; i++) key("ArrowDown");
    expect(selectedName()).toBe(`file-${String(ROWS_PER_PAGE + 5).padStart(3, "0")}.txt`);
    expect(rows()[rows().length - 1].getAttribute("aria-posinset")).toBe(String(ROWS_PER_PAGE + 6));
    key("Backspace", { ctrlKey: true });
    expect(released()).toEqual([many[ROWS_PER_PAGE + 5].id]);
  });
});

describe("putting back", SLOW, () => {
  it("marks the row busy until the call settles, whatever it answers", async () => {
    await mount(stash);
    fireEvent.click(row("notes.md").querySelector("button")!);
    expect(released()).toEqual(["notes.md"]);
    expect((row("notes.md").querySelector("button") as HTMLButtonElement).disabled).toBe(true);
    fake.callsOf("release_stash_item")[0].reject("restore failed");
    await flush();
    expect((row("notes.md").querySelector("button") as HTMLButtonElement).disabled).toBe(false);
  });

  it("after the last row goes, the selection moves to the new last row", async () => {
    const items = structuredClone(stash);
    await mount(() => structuredClone(items));
    for (let i = 0; i < 3; i++) key("ArrowDown");
    expect(selectedName()).toBe("archive.zip");
    key("Backspace", { ctrlKey: true });
    items.pop();
    fake.callsOf("release_stash_item")[0].resolve({ kind: "released", name: "archive.zip", path: "/x" });
    act(() => fake.send("stash-changed", items));
    await flush();
    expect(names()).toEqual(["photo.png", "notes.md", "Phone.txt"]);
    expect(selectedName()).toBe("Phone.txt");
  });

  it("the busy mark stays with its item while queries move the item between rows", async () => {
    await mount(stash);
    fireEvent.click(row("notes.md").querySelector("button")!);
    const disabled = () => rows().map((r) => (r.querySelector("button") as HTMLButtonElement).disabled);
    type("note");
    expect(names()).toEqual(["notes.md"]);
    expect(disabled()).toEqual([true]);
    type("");
    expect(disabled()).toEqual([false, true, false, false]);
  });

  it("a refreshed item keeps its row but shows its new name and size", async () => {
    const items = structuredClone(stash);
    await mount(() => structuredClone(items));
    items[1] = { ...items[1], name: "notes-v2.md", sizeBytes: 1536 };
    act(() => fake.send("stash-changed", items));
    await flush();
    expect(rows()[1].textContent).toBe("notes-v2.md1.5 KB");
  });

  it("the pointer entering a row selects it", async () => {
    await mount(stash);
    fireEvent.mouseEnter(row("Phone.txt"));
    expect(selectedName()).toBe("Phone.txt");
  });
});

describe("dragging out", SLOW, () => {
  // A press at (100, 100) on the row, then moves with the buttons held as given.
  function gesture(target: Element, button: number, moves: [number, number, number][]) {
    fireEvent.mouseDown(target, { button, buttons: 1 << button, clientX: 100, clientY: 100 });
    for (const [dx, dy, buttons] of moves) fireEvent.mouseMove(window, { buttons, clientX: 100 + dx, clientY: 100 + dy });
  }

  it.each([
    ["a press alone", 0, [], 0],
    ["a move within the threshold", 0, [[4, -4, 1], [-3, 2, 1]], 0],
    ["a move past it to the right", 0, [[5, 0, 1]], 1],
    ["a move past it upwards, then on", 0, [[0, -5, 1], [0, -40, 1], [30, 0, 1]], 1],
    ["a move past it after the button came up", 0, [[0, 0, 0], [20, 20, 1]], 0],
    ["the right button", 2, [[20, 20, 2]], 0],
    ["the middle button", 1, [[20, 20, 4]], 0],
  ] as const)("%s starts %i drags", async (_, button, moves, expected) => {
    await mount(stash);
    gesture(row("notes.md"), button, moves as unknown as [number, number, number][]);
    expect(drags).toEqual(expected === 0 ? [] : [["/stage/notes.md"]]);
  });

  // The desktop's threshold, across and down, as the shell hands it to the page.
  it.each([
    ["within it across", [10, 0, 1], 0],
    ["past it across", [11, 0, 1], 1],
    ["past it down", [0, 3, 1], 1],
  ] as const)("with a threshold of 10 x 2, a move %s starts drags: %j", async (_, move, expected) => {
    await mount(stash, { dragThreshold: [10, 2] });
    gesture(row("notes.md"), 0, [move as unknown as [number, number, number]]);
    expect(drags.length).toBe(expected);
  });

  it("a double click opens the item and starts no drag", async () => {
    await mount(stash);
    const target = row("notes.md");
    for (let i = 0; i < 2; i++) {
      fireEvent.mouseDown(target, { button: 0, buttons: 1, clientX: 100, clientY: 100 });
      fireEvent.mouseMove(window, { buttons: 1, clientX: 101, clientY: 100 });
      fireEvent.mouseUp(target, { button: 0, buttons: 0, clientX: 101, clientY: 100 });
    }
    fireEvent.doubleClick(target);
    expect(opened()).toEqual(["/stage/notes.md"]);
    expect(drags).toEqual([]);
  });

  it("a release of the button ends the press", async () => {
    await mount(stash);
    fireEvent.mouseDown(row("notes.md"), { button: 0, buttons: 1, clientX: 100, clientY: 100 });
    fireEvent.mouseUp(window, { button: 0, buttons: 0, clientX: 100, clientY: 100 });
    fireEvent.mouseMove(window, { buttons: 1, clientX: 140, clientY: 100 });
    expect(drags).toEqual([]);
  });

  it("a press on the remove button never drags", async () => {
    await mount(stash);
    gesture(row("notes.md").querySelector("button")!, 0, [[30, 30, 1]]);
    expect(drags).toEqual([]);
  });

  it("an item with neither path can be neither opened nor dragged, but can be put back", async () => {
    await mount([item("ghost.bin", { stagedPath: null, path: null })]);
    gesture(row("ghost.bin"), 0, [[30, 30, 1]]);
    fireEvent.doubleClick(row("ghost.bin"));
    fireEvent.click(row("ghost.bin").querySelector("button")!);
    expect(drags).toEqual([]);
    expect(opened()).toEqual([]);
    expect(released()).toEqual(["ghost.bin"]);
  });

  it.each([
    ["ends", () => Promise.resolve()],
    ["fails to start", () => Promise.reject("drag-out: refused")],
    [
      "throws",
      () => {
        throw new Error("no plugin");
      },
    ],
  ])("a drag that %s keeps the row busy for 300 ms after it settles and changes nothing", async (_, reply) => {
    await mount(stash);
    let finish: (() => void) | undefined;
    dragReply = () => new Promise<void>((resolve) => (finish = resolve)).then(reply);
    gesture(row("notes.md"), 0, [[10, 0, 1]]);
    const remove = () => row("notes.md").querySelector("button") as HTMLButtonElement;
    expect(remove().disabled).toBe(true);
    await wait(1000);
    expect(remove().disabled).toBe(true);
    finish?.();
    await wait(299);
    expect(remove().disabled).toBe(true);
    await wait(1);
    expect(remove().disabled).toBe(false);
    expect(drags).toEqual([["/stage/notes.md"]]);
    expect(released()).toEqual([]);
    expect(names()).toHaveLength(4);
  });
});
