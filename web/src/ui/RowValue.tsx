import type { CSSProperties, ReactNode } from "react";
import { useRowLabelId } from "./rowLabel";

/** A setting row's read-only value, named by the row's label. An element of its own kind:
 * WebKitGTK leaves the text of a bare span that is a flex item out of the accessibility tree. */
export function RowValue({ children, className, style }: { children: ReactNode; className?: string; style?: CSSProperties }) {
  return (
    <output aria-labelledby={useRowLabelId()} className={className} style={style}>
      {children}
    </output>
  );
}
