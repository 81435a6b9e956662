export { AccentPicker } from "./AccentPicker";
export { TintPicker } from "./TintPicker";
export { ColourPicker, Swatch, type ColourPickerProps } from "./ColourPicker";
export * from "./colour";
