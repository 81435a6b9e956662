export * from "./appearance";
export { useSystemAccent } from "./core";
export { useAppearance, useReducedMotion, useTheme } from "./hooks";
