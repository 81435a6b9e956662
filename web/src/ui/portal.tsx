import { createContext, useContext, type ReactNode } from "react";
import { createPortal } from "react-dom";

// Where floating lists are drawn: the page's top level, or a host inside an open dialog, so a
// list stays inside the dialog's subtree (an aria-modal dialog hides everything outside it).
export const PortalTargetContext = createContext<HTMLElement | null>(null);

export function TopLevel({ children }: { children: ReactNode }) {
  const target = useContext(PortalTargetContext);
  return createPortal(children, target ?? document.body);
}
