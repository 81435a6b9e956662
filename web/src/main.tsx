import "./styles/theme.css";
import { routeFor } from "./routes";
import { viewLoaders } from "./views";

// This script stays small: it asks at once for the window's own view and for the renderer,
// so both arrive and compile side by side. The hash is read once: a later change of it does
// not switch views.
const view = viewLoaders[routeFor(window.location.hash)]();
const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");
void Promise.all([import("./start"), view]).then(([{ start }, View]) => start(root, View));
