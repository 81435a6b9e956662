/*
 * Supplies the Windows wording for sharing a file through Explorer, as one constant shared by all
 * callers.
 */
#include "commands/shell_actions.hpp"

namespace quorvantel::commands {

const ShellTexts& shell_texts() {
  static constexpr ShellTexts texts{"Share via Explorer", "Right-click the highlighted file and choose Share.",
                                    "(Drag the file from the Explorer window into this email.)"};
  return texts;
}

}  // namespace quorvantel::commands
