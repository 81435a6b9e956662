import "./styles/theme.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { setupTranslations } from "./i18n";
import { routeFor } from "./routes";
import { views } from "./views";

// Texts first: every view looks them up from its first render.
setupTranslations();
// Read once: a later change of the hash does not switch views.
const View = views[routeFor(window.location.hash)];
const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");
createRoot(root).render(
  <StrictMode>
    <View />
  </StrictMode>,
);
