#pragma once
// Handing files and addresses to the desktop: open with the default handler, show a file
// selected in the file manager, put text on the clipboard, move a file to the recycle bin.
// Windows uses the shell (ShellExecuteExW, SHOpenFolderAndSelectItems, the clipboard,
// IFileOperation); Linux uses gio's default handlers, org.freedesktop.FileManager1, the GTK
// clipboard and the freedesktop trash. Every failure is a text; nothing here logs a path.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvantel::platform {

using ShellResult = std::expected<void, std::string>;

class ShellActions {
 public:
  virtual ~ShellActions() = default;
  // A file or folder with its default handler; the error is the system's text.
  virtual ShellResult open_path(const std::filesystem::path& path) = 0;
  // An address (https:, mailto:) with its default handler; the error is the system's text.
  virtual ShellResult open_url(std::string_view url) = 0;
  // The file manager with the file selected; the error names what failed.
  virtual ShellResult reveal(const std::filesystem::path& path) = 0;
  // Any thread; the clipboard keeps the text after the call.
  virtual ShellResult set_clipboard_text(std::string_view text) = 0;
  // Into the recycle bin (Linux: the trash), never deleted outright.
  virtual ShellResult recycle(const std::filesystem::path& path) = 0;
};

// The system's own actions.
ShellActions& system_shell_actions();

// The actions in use: the system's, unless a test installed others.
ShellActions& shell_actions();

namespace testing {
// Installs `actions` for every caller of shell_actions() (nullptr: the system's again) and
// returns what was installed before.
ShellActions* install_shell_actions(ShellActions* actions);
}  // namespace testing

}  // namespace quorvantel::platform
