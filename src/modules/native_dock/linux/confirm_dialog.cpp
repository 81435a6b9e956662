// The dock's question on Linux: GTK lives on the main thread, so the dialog is shown there
// and the dock thread goes on serving its loop; the answer is handed back to the dock thread.

#include <gtk/gtk.h>

#include <utility>

#include "modules/native_dock/confirm_dialog.hpp"
#include "modules/native_dock/linux/context_queue.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using linux_host::ContextQueue;

struct Pending {
  std::function<void(bool)> answer;
  std::shared_ptr<ContextQueue> back;
  bool answered = false;

  void reply(bool ok) {
    if (std::exchange(answered, true)) return;
    back->post([answer = std::move(answer), ok] { answer(ok); });
  }
};

using PendingRef = std::shared_ptr<Pending>;

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  (*static_cast<PendingRef*>(data))->reply(response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog that goes without an answer (the program ends) counts as Cancel.
void on_gone(gpointer data, GClosure*) {
  auto* pending = static_cast<PendingRef*>(data);
  (*pending)->reply(false);
  delete pending;
}

void show_dialog(const std::string& text, const PendingRef& pending) {
  if (gdk_display_get_default() == nullptr) {
    pending->reply(false);
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK_CANCEL,
                                             "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(kConfirmCaption).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new PendingRef(pending), on_gone,
                        GConnectFlags{});
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

class GtkConfirm final : public ConfirmDialog {
 public:
  // The calling thread's context is where answers arrive.
  GtkConfirm()
      : back_(std::make_shared<ContextQueue>(g_main_context_get_thread_default())),
        main_(std::make_shared<ContextQueue>(nullptr)) {}
  ~GtkConfirm() override {
    back_->close();
    main_->close();
  }

  void ask(std::string text, std::function<void(bool ok)> answer) override {
    auto pending = std::make_shared<Pending>(Pending{std::move(answer), back_});
    main_->post([text = std::move(text), pending] { show_dialog(text, pending); });
  }

 private:
  std::shared_ptr<ContextQueue> back_;
  std::shared_ptr<ContextQueue> main_;
};

}  // namespace

std::shared_ptr<ConfirmDialog> make_confirm_dialog(std::uintptr_t) { return std::make_shared<GtkConfirm>(); }

}  // namespace quorvantel::modules::native_dock
