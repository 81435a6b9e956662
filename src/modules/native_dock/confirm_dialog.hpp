#pragma once
// The dock's OK / Cancel question before it changes what the user cannot get back. Windows
// asks with a message box owned by the dock window, modal on the dock thread; Linux shows a
// GTK message dialog on the main thread while the dock thread keeps serving, and hands the
// answer back to the dock thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvantel::modules::native_dock {

inline constexpr std::string_view kConfirmCaption = "Quorvantel";

class ConfirmDialog {
 public:
  virtual ~ConfirmDialog() = default;
  // `text` with the caption "Quorvantel", OK and Cancel, a warning icon. `answer` runs once on
  // the dock thread, true only for OK; it may run before ask returns. A dialog that cannot be
  // shown answers false.
  virtual void ask(std::string text, std::function<void(bool ok)> answer) = 0;
};

// On the dock thread; `owner` is the dock window (HWND, X window id).
std::shared_ptr<ConfirmDialog> make_confirm_dialog(std::uintptr_t owner);

}  // namespace quorvantel::modules::native_dock
