// The shell's bridge faked inside a real browser page, installed before any script of the
// page runs: commands answered from a script of replies, calls and window operations
// recorded, events sent on demand, policy violations kept. Runs as `(this text)(config)`.
(function installFakeBridge(config) {
  "use strict";
  const replies = config.replies || {};
  const state = { calls: [], windowOps: [], emitted: [], violations: [], listeners: {} };
  const listeners = new Map();

  function answer(name, args) {
    const calls = state.calls.filter((c) => c.name === name).length;
    state.calls.push({ name, args });
    const script = replies[name];
    if (script === undefined) return Promise.reject(`${name} not found`);
    // A list answers call by call and repeats its last entry.
    const reply = Array.isArray(script) ? script[Math.min(calls, script.length - 1)] : script;
    if (reply && "error" in reply) return Promise.reject(reply.error);
    return Promise.resolve(reply ? reply.value : null);
  }

  function listen(event, handler) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (record) => handler(record);
    set.add(entry);
    state.listeners[event] = set.size;
    return Promise.resolve(() => {
      set.delete(entry);
      state.listeners[event] = set.size;
    });
  }

  const op = (name) => (value) => {
    state.windowOps.push(value === undefined ? name : `${name}:${String(value)}`);
    return Promise.resolve();
  };

  const shellWindow = Object.freeze({
    label: config.label,
    show: op("show"),
    hide: op("hide"),
    setFocus: op("setFocus"),
    minimize: op("minimize"),
    close: op("close"),
    setIgnoreCursorEvents: (ignore) => op("setIgnoreCursorEvents")(Boolean(ignore)),
    startDragging: op("startDragging"),
    onFocusChanged: () => Promise.resolve(() => {}),
  });

  Object.defineProperty(window, "qvBridge", {
    enumerable: true,
    value: Object.freeze({
      invoke: (name, args) => answer(String(name), args === undefined || args === null ? {} : args),
      listen,
      emit: (event, payload) => {
        state.emitted.push({ event, payload: payload === undefined ? null : payload });
        return Promise.resolve();
      },
      window: shellWindow,
      startDrag: () => Promise.reject("drag-out: not built"),
    }),
  });

  Object.defineProperty(window, "__qvFake", {
    value: {
      state,
      send(event, payload) {
        for (const handler of [...(listeners.get(event) || [])]) handler({ event, payload });
      },
    },
  });

  document.addEventListener("securitypolicyviolation", (e) => {
    state.violations.push(`${e.violatedDirective}: ${e.blockedURI}`);
  });
})
