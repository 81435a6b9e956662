// The dock's question on Windows: a message box owned by the dock window, modal on the dock
// thread (its messages keep being dispatched by the box's own loop).

#include <windows.h>

#include "modules/native_dock/confirm_dialog.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::modules::native_dock {
namespace {

class MessageBoxConfirm final : public ConfirmDialog {
 public:
  explicit MessageBoxConfirm(HWND owner) : owner_(owner) {}
  void ask(std::string text, std::function<void(bool ok)> answer) override {
    const std::wstring body = platform::win32::widen(text);
    const std::wstring caption = platform::win32::widen(kConfirmCaption);
    const int chosen =
        MessageBoxW(owner_, body.c_str(), caption.c_str(), MB_TOPMOST | MB_ICONWARNING | MB_OKCANCEL);
    answer(chosen == IDOK);
  }

 private:
  HWND owner_;
};

}  // namespace

std::shared_ptr<ConfirmDialog> make_confirm_dialog(std::uintptr_t owner) {
  return std::make_shared<MessageBoxConfirm>(reinterpret_cast<HWND>(owner));
}

}  // namespace quorvantel::modules::native_dock
