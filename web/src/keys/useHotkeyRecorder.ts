import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { comboDisplay } from "./keyNames";
import { IDLE, recorderStep, type RecorderInput, type RecorderOptions, type RecorderState } from "./recorder";

export interface HotkeyRecorderOptions extends RecorderOptions {
  // The control: a pointer press outside it ends recording with no change.
  controlRef?: RefObject<HTMLElement | null>;
}

export interface HotkeyRecording {
  recording: boolean;
  held: readonly string[];
  startRecording: () => void;
  displayKeys: string;
}

export function useHotkeyRecorder(onChange: (combo: string) => void, options: HotkeyRecorderOptions = {}): HotkeyRecording {
  const [state, setState] = useState<RecorderState>(IDLE);
  // Key events come faster than renders; the latest state and callbacks live in refs.
  const live = useRef(state);
  const latest = useRef({ onChange, options });
  latest.current = { onChange, options };

  const feed = useCallback((input: RecorderInput) => {
    const { onChange: report, options: opts } = latest.current;
    const step = recorderStep(live.current, input, opts);
    live.current = step.state;
    setState(step.state);
    if (step.combo !== undefined) report(step.combo);
  }, []);

  const startRecording = useCallback(() => feed({ kind: "start" }), [feed]);

  useEffect(() => {
    if (!state.recording) return;
    // Capture on the window: ahead of every other handler of the page, and nothing else sees
    // the key (Escape closes no dialog, arrows switch no tab).
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      feed({ kind: e.type === "keydown" ? "down" : "up", code: e.code });
    };
    const onPointer = (e: PointerEvent | MouseEvent) => {
      const control = latest.current.options.controlRef?.current;
      if (control && e.target instanceof Node && control.contains(e.target)) return;
      feed({ kind: "leave" });
    };
    const onBlur = () => feed({ kind: "leave" });
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("keyup", onKey, true);
    window.addEventListener("pointerdown", onPointer, true);
    window.addEventListener("mousedown", onPointer, true);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keyup", onKey, true);
      window.removeEventListener("pointerdown", onPointer, true);
      window.removeEventListener("mousedown", onPointer, true);
      window.removeEventListener("blur", onBlur);
    };
  }, [state.recording, feed]);

  return { recording: state.recording, held: state.held, startRecording, displayKeys: comboDisplay(state.held) };
}
