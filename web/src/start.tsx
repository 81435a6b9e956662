import { StrictMode, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { setupTranslations } from "./i18n";

export function start(root: HTMLElement, View: ComponentType): void {
  // Texts first: every view looks them up from its first render.
  setupTranslations();
  createRoot(root).render(
    <StrictMode>
      <View />
    </StrictMode>,
  );
}
