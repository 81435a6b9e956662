/**
 * Calls `done` once the first frame is out (two animation frames), or after `fallbackMs` when no
 * frames come: a window that is not shown runs none. `painted` says which came first. Returns
 * the cancel.
 */
export function whenFirstPainted(done: (painted: boolean) => void, fallbackMs: number): () => void {
  let over = false;
  let frame = 0;
  const cancel = () => {
    over = true;
    clearTimeout(timer);
    cancelAnimationFrame(frame);
  };
  const finish = (painted: boolean) => {
    if (over) return;
    cancel();
    done(painted);
  };
  const timer = setTimeout(() => finish(false), fallbackMs);
  frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => finish(true));
  });
  return cancel;
}
