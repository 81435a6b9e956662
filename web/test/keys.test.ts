import { describe, expect, it } from "vitest";
import engineCodes from "../src/keys/engine-codes.json";
import { comboCodes, comboDisplay, keyDisplayName, MODIFIER_CODES } from "../src/keys/keyNames";
import { IDLE, recorderStep, type RecorderInput, type RecorderOptions } from "../src/keys/recorder";

describe("keyDisplayName", () => {
  it.each([
    ["ShiftLeft", "Shift"],
    ["ShiftRight", "Shift"],
    ["ControlLeft", "Ctrl"],
    ["ControlRight", "Ctrl"],
    ["AltLeft", "Alt"],
    ["AltRight", "Alt"],
    ["MetaLeft", "Meta"],
    ["MetaRight", "Meta"],
    ["Space", "Space"],
    ["CapsLock", "CapsLock"],
    ["Tab", "Tab"],
    ["Escape", "Esc"],
    ["Backspace", "Backspace"],
    ["Enter", "Enter"],
    ["KeyS", "S"],
    ["Digit5", "5"],
    ["Digit7", "7"],
    ["Numpad7", "Numpad7"],
    ["F5", "F5"],
    ["ArrowUp", "ArrowUp"],
    ["NumpadEnter", "NumpadEnter"],
    ["constructor", "constructor"],
  ])("%s is shown as %s", (code, name) => expect(keyDisplayName(code)).toBe(name));

  it("joins a combination with spaced plus signs", () => {
    expect(comboDisplay(comboCodes("ControlLeft+ShiftLeft+KeyS"))).toBe("Ctrl + Shift + S");
  });

  it.each([
    ["   ", []],
    ["", []],
    ["ShiftLeft", ["ShiftLeft"]],
    ["ControlLeft++KeyS", ["ControlLeft", "KeyS"]],
  ])("stored combination %j has the codes %j", (combo, codes) => expect(comboCodes(combo)).toEqual(codes));
});

describe("engine codes", () => {
  it("hold every modifier and no name that is not a key code", () => {
    for (const m of MODIFIER_CODES) expect(engineCodes).toContain(m);
    // Aliases the engine also reads are never the `code` of a key event.
    for (const alias of ["Alt", "AltGr", "Return"]) expect(engineCodes).not.toContain(alias);
    expect(new Set(engineCodes).size).toBe(engineCodes.length);
  });
});

type Ev = string; // "+Code" press, "-Code" release, "start", "leave"

function run(events: Ev[], options: RecorderOptions = {}) {
  let state = IDLE;
  const combos: string[] = [];
  for (const e of events) {
    const input: RecorderInput =
      e === "start" || e === "leave"
        ? { kind: e }
        : { kind: e[0] === "+" ? "down" : "up", code: e.slice(1) };
    const step = recorderStep(state, input, options);
    state = step.state;
    if (step.combo !== undefined) combos.push(step.combo);
  }
  return { combos, recording: state.recording, held: state.held };
}

describe("recorder", () => {
  const single = { allowSingleModifier: true };
  const toggle = { requireModifier: true };
  it.each<{ name: string; events: Ev[]; options?: RecorderOptions; combos: string[]; recording: boolean; held?: string[] }>([
    { name: "modifiers then a key", events: ["start", "+ControlLeft", "+ShiftLeft", "+KeyS"], combos: ["ControlLeft+ShiftLeft+KeyS"], recording: false },
    { name: "order of pressing kept", events: ["start", "+ShiftRight", "+ControlLeft", "+KeyS"], combos: ["ShiftRight+ControlLeft+KeyS"], recording: false },
    { name: "auto-repeat adds nothing", events: ["start", "+ControlLeft", "+ControlLeft", "+ControlLeft", "+KeyA"], combos: ["ControlLeft+KeyA"], recording: false },
    { name: "clutch: lone Alt released records it", events: ["start", "+AltLeft", "-AltLeft"], options: single, combos: ["AltLeft"], recording: false },
    { name: "toggle: lone Alt released goes on", events: ["start", "+AltLeft", "-AltLeft"], combos: [], recording: true, held: [] },
    { name: "clutch: two held, Shift released first, then Ctrl", events: ["start", "+ControlLeft", "+ShiftLeft", "-ShiftLeft", "-ControlLeft"], options: single, combos: ["ControlLeft"], recording: false },
    { name: "clutch: releasing a key never pressed while recording", events: ["start", "+ShiftLeft", "-KeyA"], options: single, combos: [], recording: true, held: ["ShiftLeft"] },
    { name: "Escape cancels", events: ["start", "+ControlLeft", "+Escape"], combos: [], recording: false, held: [] },
    { name: "Escape never ends a combination", events: ["start", "+Escape", "+KeyA"], combos: [], recording: false },
    { name: "bare key allowed without requireModifier", events: ["start", "+KeyA"], combos: ["KeyA"], recording: false },
    { name: "requireModifier ignores a bare key", events: ["start", "+KeyA", "+F5", "+Enter"], options: toggle, combos: [], recording: true, held: [] },
    { name: "requireModifier takes a key with a modifier", events: ["start", "+KeyA", "+MetaLeft", "+KeyA"], options: toggle, combos: ["MetaLeft+KeyA"], recording: false },
    { name: "requireModifier with a single modifier release", events: ["start", "+AltLeft", "-AltLeft"], options: { ...single, ...toggle }, combos: ["AltLeft"], recording: false },
    { name: "a key the engine cannot read is skipped", events: ["start", "+ControlLeft", "+IntlRo", "+Fn", "+", "+KeyB"], combos: ["ControlLeft+KeyB"], recording: false },
    { name: "pointer elsewhere ends with no change", events: ["start", "+ControlLeft", "leave", "+KeyS"], combos: [], recording: false },
    { name: "keys while idle do nothing", events: ["+ControlLeft", "+KeyS"], combos: [], recording: false },
    { name: "start again starts over", events: ["start", "+ControlLeft", "start", "+KeyS"], combos: ["KeyS"], recording: false },
    { name: "recording stops after one combination", events: ["start", "+KeyA", "+KeyB"], combos: ["KeyA"], recording: false },
  ])("$name", ({ events, options, combos, recording, held }) => {
    const got = run(events, options);
    expect(got.combos).toEqual(combos);
    expect(got.recording).toBe(recording);
    if (held) expect(got.held).toEqual(held);
  });
});
