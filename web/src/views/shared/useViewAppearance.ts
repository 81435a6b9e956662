import { useAppearance, useTheme } from "../../appearance";

// The one place where every view mounts the appearance layer's theme and appearance hooks,
// so the four views follow the user's look the same way.
export function useViewAppearance(): void {
  useTheme();
  useAppearance();
}
