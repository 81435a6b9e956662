// The least page the renderer can draw: one element, mounted as the views are. Its first render
// is the floor under every view's.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <div data-view="baseline">Quorvantel</div>
  </StrictMode>,
);
