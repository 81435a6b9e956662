// The quick preview of one stash item.
import { useViewAppearance } from "../shared/useViewAppearance";

export function QuickPreviewView() {
  useViewAppearance();
  return <div data-view="preview" className="h-full" />;
}
