import logoUrl from "./assets/logo-light.svg";
import { bridge } from "./shell";

// Resolves after two animation frames, or after 200 ms when no frame comes (a window that was
// never mapped may run none).
function afterFirstPaint(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 200);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}

function start(): void {
  const root = document.getElementById("root");
  if (!root) throw new Error("Root element not found");
  const shell = bridge();
  const label = shell.window.label;

  // A transparent window on top of everything would take every click until its view runs.
  if (label === "notifications") void shell.window.setIgnoreCursorEvents(true);

  if (label === "main") {
    const logo = document.createElement("img");
    logo.src = logoUrl;
    logo.alt = "";
    logo.width = 24;
    logo.height = 24;
    root.append(logo);
    void afterFirstPaint().then(async () => {
      await shell.window.show();
      await shell.window.setFocus();
    });
  }
}

start();
