// The page's side of the shell bridge. The shell runs this before any script of the page, in
// the top frame only, as `(this text)(init)` with init = {label, dragThreshold: [x, y]}. It
// installs a frozen `window.qvBridge`. Messages both ways are JSON: the page posts text to the shell's message
// handler; the shell answers through `window.__qvDeliver`, with data only, never script.
(function installQuorvantelBridge(init) {
  "use strict";
  if (window.top !== window || window.qvBridge) return;

  const transport = (() => {
    const wk = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvantel;
    if (wk) return { post: (m) => wk.postMessage(JSON.stringify(m)), incoming: null };
    const cw = window.chrome && window.chrome.webview;
    if (cw) return { post: (m) => cw.postMessage(JSON.stringify(m)), incoming: cw };
    return null;
  })();

  let nextId = 1;
  const pending = new Map(); // id -> {resolve, reject}
  const events = new Map(); // event -> Set of handlers
  const focusHandlers = new Set();
  let focusRegistered = null;

  function textOf(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function request(message) {
    return new Promise((resolve, reject) => {
      if (!transport) {
        reject("shell bridge: no channel to the shell");
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        transport.post(Object.assign({ id }, message));
      } catch (e) {
        pending.delete(id);
        reject(textOf(e));
      }
    });
  }

  function deliver(raw) {
    let message = raw;
    if (typeof raw === "string") {
      try {
        message = JSON.parse(raw);
      } catch {
        return;
      }
    }
    if (!message || typeof message !== "object") return;
    if (message.kind === "reply") {
      const call = pending.get(message.id);
      if (!call) return;
      pending.delete(message.id);
      if (message.ok) call.resolve(message.value === undefined ? null : message.value);
      else call.reject(typeof message.error === "string" ? message.error : textOf(message.error));
    } else if (message.kind === "event") {
      const handlers = events.get(message.event);
      if (!handlers) return;
      for (const handler of [...handlers]) {
        try {
          handler({ event: message.event, payload: message.payload });
        } catch (e) {
          console.error(e);
        }
      }
    } else if (message.kind === "settle") {
      reportSettled(message.round);
    } else if (message.kind === "sight") {
      cameIntoSight();
    } else if (message.kind === "focus") {
      for (const handler of [...focusHandlers]) {
        try {
          handler(Boolean(message.focused));
        } catch (e) {
          console.error(e);
        }
      }
    }
  }

  // Listeners are counted per event: the first registers the event for this window with the
  // shell, the last one stopped removes it. Messages keep their order, so an unlisten sent
  // while the listen is still unanswered is still carried out after it.
  function listen(event, handler) {
    if (typeof event !== "string" || typeof handler !== "function") {
      return Promise.reject("listen: an event name and a handler are needed");
    }
    let handlers = events.get(event);
    let registered;
    if (!handlers) {
      handlers = new Set();
      events.set(event, handlers);
      registered = request({ kind: "listen", event });
      handlers.registered = registered;
      registered.catch(() => {
        if (events.get(event) === handlers) events.delete(event);
      });
    } else {
      registered = handlers.registered;
    }
    const entry = (record) => handler(record);
    handlers.add(entry);
    let stopped = false;
    const stop = () => {
      if (stopped) return;
      stopped = true;
      handlers.delete(entry);
      if (handlers.size === 0 && events.get(event) === handlers) {
        events.delete(event);
        request({ kind: "unlisten", event }).catch(() => {});
      }
    };
    return registered.then(
      () => stop,
      (error) => {
        handlers.delete(entry);
        throw error;
      },
    );
  }

  function windowOp(op, value) {
    return request(value === undefined ? { kind: "window", op } : { kind: "window", op, value }).then(() => undefined);
  }

  function onFocusChanged(handler) {
    if (typeof handler !== "function") return Promise.reject("onFocusChanged: a handler is needed");
    if (!focusRegistered) {
      focusRegistered = windowOp("onFocusChanged");
      focusRegistered.catch(() => {
        focusRegistered = null;
      });
    }
    const entry = (focused) => handler(focused);
    focusHandlers.add(entry);
    return focusRegistered.then(
      () => () => focusHandlers.delete(entry),
      (error) => {
        focusHandlers.delete(entry);
        throw error;
      },
    );
  }

  const shellWindow = Object.freeze({
    label: String(init && init.label),
    show: () => windowOp("show"),
    hide: () => windowOp("hide"),
    setFocus: () => windowOp("setFocus"),
    minimize: () => windowOp("minimize"),
    close: () => windowOp("close"),
    setIgnoreCursorEvents: (ignore) => windowOp("setIgnoreCursorEvents", Boolean(ignore)),
    startDragging: () => windowOp("startDragging"),
    onFocusChanged,
  });

  // The desktop's drag threshold in the page's pixels; null when the shell gave none usable.
  const given = init && init.dragThreshold;
  const dragThreshold =
    Array.isArray(given) && given.length === 2 && given.every((n) => Number.isInteger(n) && n >= 0)
      ? Object.freeze([given[0], given[1]])
      : null;

  const bridge = Object.freeze({
    dragThreshold,
    invoke: (name, args) =>
      request({ kind: "invoke", name: String(name), args: args === undefined || args === null ? {} : args }),
    listen,
    emit: (event, payload) =>
      request({ kind: "emit", event: String(event), payload: payload === undefined ? null : payload }).then(
        () => undefined,
      ),
    window: shellWindow,
    startDrag: (paths) => request({ kind: "startDrag", paths: Array.isArray(paths) ? paths.map(String) : [] }),
  });

  Object.defineProperty(window, "qvBridge", { value: bridge, enumerable: true });
  Object.defineProperty(window, "__qvDeliver", { value: deliver });
  if (transport && transport.incoming) transport.incoming.addEventListener("message", (e) => deliver(e.data));

  // The shell shows a window only once its page has drawn a frame with its view in it, so no
  // window is seen blank. Told two animation frames after an element of the body first holds
  // content (a view has rendered), and again each time the window is shown anew: frames run only
  // while the page is visible. A page whose view does not come within that many frames says so
  // anyway: its window is better shown than kept out of sight. A view that marks a part of itself
  // as still loading (data-loading) is waited for a few frames more, so a window opened for new
  // content shows that content rather than a loading state or what it showed before.
  const FRAMES_WITHOUT_VIEW = 120;
  const FRAMES_WHILE_LOADING = 20;
  let frameRound = 0;
  function viewRendered() {
    const body = document.body;
    if (!body) return false;
    for (const child of body.children) if (child.tagName !== "SCRIPT" && child.firstChild) return true;
    return false;
  }
  function reportFirstFrame() {
    const round = ++frameRound;
    let frames = 0;
    let loadingFrames = 0;
    const painted = () => {
      if (round === frameRound) request({ kind: "painted" }).catch(() => {});
    };
    const ready = () => {
      if (!viewRendered()) return ++frames >= FRAMES_WITHOUT_VIEW;
      return !document.querySelector("[data-loading]") || ++loadingFrames >= FRAMES_WHILE_LOADING;
    };
    const frame = () => {
      if (round !== frameRound || document.visibilityState !== "visible") return;
      if (ready()) {
        requestAnimationFrame(() => requestAnimationFrame(painted));
        return;
      }
      requestAnimationFrame(frame);
    };
    frame();
  }
  // Asked by the shell before it takes a window out of sight: answered once the page has drawn
  // two frames with no change to its document and no animation running, so a leaving element
  // is seen to its end. The newest ask wins; a page still busy after that many frames is not
  // answered (the shell goes on without it).
  const SETTLE_FRAMES = 2;
  const SETTLE_GIVE_UP = 600;
  let settleRound = null;
  function reportSettled(round) {
    if (!Number.isInteger(round) || round < 0) return;
    settleRound = round;
    let changed = true;
    const observer = new MutationObserver(() => {
      changed = true;
    });
    observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    let quiet = 0;
    let frames = 0;
    const frame = () => {
      if (settleRound !== round || ++frames > SETTLE_GIVE_UP) {
        observer.disconnect();
        return;
      }
      const animating = document.getAnimations().some((a) => a.playState === "running");
      if (changed || animating) {
        changed = false;
        quiet = 0;
      } else if (++quiet >= SETTLE_FRAMES) {
        observer.disconnect();
        settleRound = null;
        request({ kind: "settled", round }).catch(() => {});
        return;
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  // A window draws its page out of sight before it shows. Until the shell says it is in sight
  // the root carries data-awaiting-sight, so what would play unseen (an opening motion) can
  // wait for it; once, for the page's first showing.
  let sighted = false;
  function awaitSight() {
    if (sighted) return;
    const root = document.documentElement;
    if (root) root.setAttribute("data-awaiting-sight", "");
    else document.addEventListener("readystatechange", awaitSight, { once: true });
  }
  function cameIntoSight() {
    sighted = true;
    if (document.documentElement) document.documentElement.removeAttribute("data-awaiting-sight");
  }

  if (transport) {
    awaitSight();
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible") reportFirstFrame();
    });
    reportFirstFrame();
  }

  // A primary press on a drag region (not inside one set to "false") moves the window.
  function dragRegion(target) {
    for (let node = target; node && node.nodeType === 1; node = node.parentElement) {
      if (node.hasAttribute("data-drag-region")) return node.getAttribute("data-drag-region") !== "false";
    }
    return false;
  }
  window.addEventListener(
    "mousedown",
    (e) => {
      if (e.button !== 0 || !dragRegion(e.target)) return;
      e.preventDefault();
      shellWindow.startDragging().catch((error) => console.error(error));
    },
    true,
  );
})
