#pragma once
// The test bridge: once the application is ready, and only when QV_TEST_BRIDGE names a path, it
// listens there on a Unix stream socket (mode 0600) and lets a test drive the running program:
// one JSON object per line each way, any number of connections, replies in completion order.
//   {"id", "cmd", "window"?, "args"? | "argsText"? | "bytes"?} -> {"id", "ok": true, "value"} | {"id", "ok": false, "error"}
//   {"id", "listen": event} -> {"id", "ok": true}, then {"event", "payload"} per emission
//   {"id", "windows": true} -> {"id", "ok": true, "value": [{label, url, title, visible, width, height, minWidth, minHeight}]}
//   {"id", "close": label} -> the window's close request, then {"id", "ok": true}
//   {"id", "eval": body, "window"?: label (default main)} -> body run as an async function in that
//     page: {"id", "ok": true, "value": its value as JSON} or {"id", "ok": false, "error"}
// `value` and `payload` are the router's and the emitter's JSON text, unchanged.

#include <memory>

#include "shell/plugin.hpp"

namespace quorvantel::testing {

std::unique_ptr<shell::Plugin> make_bridge_plugin();

}  // namespace quorvantel::testing
