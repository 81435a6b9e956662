// The dock's question on Linux: a GTK message dialog on the main thread of a private X
// display, answered here, while the dock thread goes on serving; the answer reaches the dock
// thread.

#include <gtest/gtest.h>

#include <atomic>

#include "modules/native_dock/confirm_dialog.hpp"
#include "modules/native_dock/linux/dock_loop.hpp"
#include "support/linux/desktop_session.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

GtkWidget* shown_dialog() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) found = w;
  }
  g_list_free(all);
  return found;
}

TEST(GtkConfirmDialog, BothAnswersReachTheDockThreadWhileItServes) {
  if (!testing::desktop_ready()) GTEST_SKIP() << "no Xvfb or GTK";
  linux_host::DockLoop loop;
  loop.start();
  const std::string question = "Move \"a.txt\" to the Recycle Bin?\r\n\r\nThe original at /tmp/a.txt goes.";
  for (const bool ok : {true, false}) {
    std::shared_ptr<ConfirmDialog> dialog;
    std::atomic<int> answer{-1};
    std::atomic<bool> on_dock{false};
    loop.post([&] {
      dialog = make_confirm_dialog(0);
      dialog->ask(question, [&](bool yes) {
        on_dock = loop.on_dock_thread();
        answer = yes ? 1 : 0;
      });
    });
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(pump_until([&] { return (shown = shown_dialog()) != nullptr; }, 20s));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown)), "Quorvantel");
    gchar* text = nullptr;
    g_object_get(shown, "text", &text, nullptr);
    EXPECT_EQ(std::string(text != nullptr ? text : ""), question);
    g_free(text);
    // The dock thread is not held by the open question.
    std::atomic<bool> served{false};
    loop.post([&] { served = true; });
    ASSERT_TRUE(pump_until([&] { return served.load(); }, 10s));
    EXPECT_EQ(answer, -1);
    gtk_dialog_response(GTK_DIALOG(shown), ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pump_until([&] { return answer != -1; }, 10s));
    EXPECT_EQ(answer, ok ? 1 : 0);
    EXPECT_TRUE(on_dock);
    EXPECT_TRUE(pump_until([] { return shown_dialog() == nullptr; }, 10s));
    std::atomic<bool> gone{false};
    loop.post([&] {
      dialog.reset();
      gone = true;
    });
    ASSERT_TRUE(pump_until([&] { return gone.load(); }, 10s));
  }
  loop.stop();
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
