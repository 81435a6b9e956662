/*
 * Hands a script from the calling thread to the main thread, where the views last given to
 * set_page_scripts evaluate it.
 */
#include "shell/linux/page_script.hpp"

#include "shell/linux/web_views.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

WebViews* current = nullptr;  // main thread only

}  // namespace

void set_page_scripts(WebViews* views) { current = views; }

void run_page_script(const App& app, std::string label, std::string body,
                     std::function<void(Result<std::string>)> done) {
  app.run_on_main([label = std::move(label), body = std::move(body), done = std::move(done)]() mutable {
    // Looked up here rather than at the call: the views may be set or cleared before this runs.
    if (current == nullptr) {
      done(failure("no web views: the program runs without a display"));
      return;
    }
    current->evaluate(label, body, std::move(done));
  });
}

}  // namespace quorvantel::shell::linux_gtk
