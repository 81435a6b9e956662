export { HotkeyRecorder, type HotkeyRecorderProps } from "./HotkeyRecorder";
export { comboCodes, comboDisplay, ENGINE_CODES, isModifierCode, keyDisplayName, MODIFIER_CODES } from "./keyNames";
export { recorderStep, type RecorderOptions, type RecorderState } from "./recorder";
export { useHotkeyRecorder, type HotkeyRecording } from "./useHotkeyRecorder";
