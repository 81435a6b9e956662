import { ENGINE_CODES, isModifierCode } from "./keyNames";

export interface RecorderOptions {
  allowSingleModifier?: boolean;
  // A key pressed with no modifier held is ignored: a bare letter as a global hotkey would fire
  // on every typed letter in every program.
  requireModifier?: boolean;
}

export interface RecorderState {
  recording: boolean;
  held: readonly string[];
}

export type RecorderInput =
  | { kind: "start" }
  | { kind: "down"; code: string }
  | { kind: "up"; code: string }
  // A pointer press outside the control, or the window losing the focus.
  | { kind: "leave" };

export interface RecorderStep {
  state: RecorderState;
  // The combination to report, when this input completes one.
  combo?: string;
}

export const IDLE: RecorderState = { recording: false, held: [] };

export function recorderStep(state: RecorderState, input: RecorderInput, options: RecorderOptions = {}): RecorderStep {
  if (input.kind === "start") return { state: { recording: true, held: [] } };
  if (!state.recording) return { state };
  if (input.kind === "leave") return { state: IDLE };
  const { code } = input;
  const { held } = state;
  if (input.kind === "down") {
    if (code === "Escape") return { state: IDLE };
    if (!ENGINE_CODES.has(code)) return { state };
    if (isModifierCode(code)) return held.includes(code) ? { state } : { state: { recording: true, held: [...held, code] } };
    if (options.requireModifier && held.length === 0) return { state };
    return { state: IDLE, combo: [...held, code].join("+") };
  }
  if (options.allowSingleModifier && held.length > 0 && held.every((c) => c === code)) {
    return { state: IDLE, combo: held.join("+") };
  }
  return held.includes(code) ? { state: { recording: true, held: held.filter((c) => c !== code) } } : { state };
}
