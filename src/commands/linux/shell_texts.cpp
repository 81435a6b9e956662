/*
 * Supplies the Linux wording for sharing a file, as a reference to one constant that outlives its
 * callers.
 */
#include "commands/shell_actions.hpp"

namespace quorvantel::commands {

const ShellTexts& shell_texts() {
  static constexpr ShellTexts texts{"Share via the file manager", "Right-click the highlighted file to share or send it.",
                                    "(Drag the file from the file manager window into this email.)"};
  return texts;
}

}  // namespace quorvantel::commands
