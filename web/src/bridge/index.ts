export type { EventRecord, ShellBridge, ShellWindow, StopFn } from "../shell";
export * from "./bridge";
export * from "./hooks";
export * from "./records";
export { emitToast } from "./toast";
