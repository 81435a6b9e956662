// Stands in for the right-click menu editor until it lands here; it takes the same props.
import type { TabProps } from "../tabContract";

export function ContextMenuEditor(_props: TabProps) {
  return null;
}
