import engineCodes from "./engine-codes.json";

export const MODIFIER_CODES: readonly string[] = [
  "ShiftLeft",
  "ShiftRight",
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
];

// The key codes the activation engine can read; a combination naming any other key would be
// switched off by the engine, so the recorder never produces one.
export const ENGINE_CODES: ReadonlySet<string> = new Set(engineCodes);

export function isModifierCode(code: string): boolean {
  return MODIFIER_CODES.includes(code);
}

const NAMES: Readonly<Record<string, string>> = {
  ShiftLeft: "Shift",
  ShiftRight: "Shift",
  ControlLeft: "Ctrl",
  ControlRight: "Ctrl",
  AltLeft: "Alt",
  AltRight: "Alt",
  MetaLeft: "Meta",
  MetaRight: "Meta",
  Space: "Space",
  CapsLock: "CapsLock",
  Tab: "Tab",
  Escape: "Esc",
  Backspace: "Backspace",
  Enter: "Enter",
};

export function keyDisplayName(code: string): string {
  if (Object.hasOwn(NAMES, code)) return NAMES[code];
  if (code.startsWith("Key")) return code.slice(3);
  if (code.startsWith("Digit")) return code.slice(5);
  return code;
}

// The codes of a stored combination; empty pieces are skipped, as the engine skips them.
export function comboCodes(combo: string): string[] {
  return combo
    .split("+")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

export function comboDisplay(codes: readonly string[]): string {
  return codes.map(keyDisplayName).join(" + ");
}
