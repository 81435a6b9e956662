#pragma once
// Running a script in a window's page (Linux). The test build's bridge uses it to look into
// its pages; the product itself has no caller.

#include <functional>
#include <string>

#include "shell/app.hpp"

namespace quorvantel::shell::linux_gtk {

class WebViews;

// Any thread: runs `body` as the body of an async function in the page of window `label` and
// hands `done` (on the main thread) the JSON text of its value, or the error it threw.
void run_page_script(const App& app, std::string label, std::string body,
                     std::function<void(Result<std::string>)> done);

// The backend's views while its loop runs (main thread).
void set_page_scripts(WebViews* views);

}  // namespace quorvantel::shell::linux_gtk
