// The stash search palette.
import { useViewAppearance } from "../shared/useViewAppearance";

export function StashSearchView() {
  useViewAppearance();
  return <div data-view="search" className="h-full" />;
}
