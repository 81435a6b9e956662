// Windows: the shell's own calls, results checked; where wine's shell lacks a call (it
// answers "class not registered" or "not implemented"), the older call that does the same.

#include "platform/shell_actions.hpp"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <memory>

#include "platform/names.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/command_line.hpp"
#include "platform/win32/system_text.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::platform {
namespace {

using win32::Com;
using win32::ComApartment;

// The number follows the text so that a message in any display language can still be looked up.
// Without a system text, code 5 reads "error 5 (5)".
std::string system_text(DWORD err) {
  auto text = win32::system_message(err);
  return (text.empty() ? "error " + std::to_string(err) : text) + " (" + std::to_string(err) + ")";
}

// The shell's calls take the plain form of a path, not the long-path prefix that
// canonicalisation gives.
std::wstring shell_path(const std::filesystem::path& path) {
  // \\?\UNC\server\share becomes \\server\share, and \\?\C:\a becomes C:\a. The UNC test must come
  // first: the shorter prefix matches such paths too and would leave UNC\server\share.
  std::wstring text = path.native();
  if (text.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + text.substr(8);
  if (text.starts_with(L"\\\\?\\")) return text.substr(4);
  return text;
}

ShellResult execute(const std::wstring& target) {
  // The shell may hand the work to COM extensions, so COM is set up on this thread before the
  // call.
  const ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC makes the shell finish its part before returning, as this thread may end or run no
  // message loop afterwards. NO_UI stops the shell's own error box; the caller gets the error as
  // text instead.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return {};
  return std::unexpected(system_text(GetLastError()));
}

// These codes mean that the shell lacks the feature. For recycle, any other failure, such as
// access denied, is reported and not tried again the older way.
bool missing_in_shell(HRESULT hr) { return hr == E_NOTIMPL || hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE; }

struct PidlFree {
  void operator()(ITEMIDLIST* p) const { ILFree(p); }
};

// Returns a plain HRESULT so that the caller can choose a fallback; a path that gives no item list
// counts as a failure.
HRESULT open_folder_selecting(const std::wstring& path) {
  const ComApartment com(COINIT_APARTMENTTHREADED);
  std::unique_ptr<ITEMIDLIST, PidlFree> pidl(ILCreateFromPathW(path.c_str()));
  if (!pidl) return E_FAIL;
  // With a count of zero the list names the item itself: the shell opens its parent folder and
  // selects it there.
  return SHOpenFolderAndSelectItems(pidl.get(), 0, nullptr, 0);
}

ShellResult explorer_select(const std::wstring& path) {
  std::wstring line = L"explorer.exe " + win32::quote_argument(L"/select,\"" + path + L"\"");
  wchar_t windows[MAX_PATH] = {};
  // The result is 0 on failure and the needed size when the buffer is too short, so both cases
  // take the fixed folder.
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring program = (n > 0 && n < MAX_PATH ? std::wstring(windows, n) : std::wstring(L"C:\\Windows")) +
                               L"\\explorer.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets line's own buffer and not a
  // constant string.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return std::unexpected("explorer /select failed: " + system_text(GetLastError()));
  }
  // Closing the handles does not stop explorer. Nobody waits for it, so success here means only
  // that it started.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

ShellResult recycle_old_way(const std::wstring& path) {
  std::wstring from = path;
  from.push_back(L'\0');  // the list ends with two zeros
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  // The pushed zero ends the one path, and the zero that c_str adds ends the list.
  op.pFrom = from.c_str();
  // ALLOWUNDO is what makes this a move to the recycle bin and not a plain delete. WANTNUKEWARNING
  // partly overrides NOCONFIRMATION: the user is still warned when an item would be destroyed for
  // good.
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_SILENT;
  const int result = SHFileOperationW(&op);
  if (result != 0) return std::unexpected("recycle failed: " + system_text(static_cast<DWORD>(result)));
  // A cancelled operation can still return zero, so the flag has to be checked as well.
  if (op.fAnyOperationsAborted) return std::unexpected("recycle failed: the operation was cancelled");
  return {};
}

class Win32ShellActions final : public ShellActions {
 public:
  ShellResult open_path(const std::filesystem::path& path) override { return execute(shell_path(path)); }

  ShellResult open_url(std::string_view url) override { return execute(win32::widen(url)); }

  // The shell call first; a command line only when the shell cannot do it.
  ShellResult reveal(const std::filesystem::path& path) override {
    const std::wstring plain = shell_path(path);
    // Any failure leads to the command line, not only a missing call, and explorer_select's result
    // is then the answer.
    if (SUCCEEDED(open_folder_selecting(plain))) return {};
    return explorer_select(plain);
  }

  // The text is copied into its memory block before the clipboard is opened, so other programs are
  // locked out only briefly. Until SetClipboardData succeeds the block belongs to this method, and
  // each failure path frees it.
  ShellResult set_clipboard_text(std::string_view text) override {
    std::wstring units = win32::widen(text);
    // The clipboard format needs a closing zero, and bytes must count it: "ab" takes 3 units, 6
    // bytes.
    units.push_back(L'\0');
    const SIZE_T bytes = units.size() * sizeof(wchar_t);
    // SetClipboardData needs movable memory, which has to be locked to get an address and unlocked
    // again before it is handed over.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) return std::unexpected("GlobalAlloc failed: " + system_text(GetLastError()));
    void* target = GlobalLock(block);
    if (target == nullptr) {
      GlobalFree(block);
      return std::unexpected("GlobalLock returned null");
    }
    std::memcpy(target, units.data(), bytes);
    GlobalUnlock(block);
    // Another program (a clipboard manager, the system's own copy to other sessions) may hold
    // the clipboard open for a moment; a short retry is what callers expect.
    bool opened = false;
    // At most 25 tries with 20 ms after each failure, so the calling thread can be blocked for
    // about half a second.
    for (int attempt = 0; attempt < 25 && !(opened = OpenClipboard(nullptr) != FALSE); ++attempt) Sleep(20);
    if (!opened) {
      const DWORD code = GetLastError();
      GlobalFree(block);
      return std::unexpected("OpenClipboard failed: " + system_text(code));
    }
    // Drops every format the last copy left, so no old picture or rich text stays beside the new
    // text.
    EmptyClipboard();
    const bool set = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    if (!set) {
      GlobalFree(block);  // the clipboard owns the block only when it took it
      return std::unexpected("SetClipboardData failed");
    }
    return {};
  }

  ShellResult recycle(const std::filesystem::path& path) override {
    const std::wstring plain = shell_path(path);
    // Declared first so that it is destroyed last, after op and item have let go of their objects.
    const ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    Com<IFileOperation> op;
    // From here hr holds the first failure, and the later steps are skipped once it is set, so a
    // null op or item is not used.
    HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation, op.put_void());
    if (SUCCEEDED(hr)) {
      hr = op->SetOperationFlags(FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_SILENT);
    }
    Com<IShellItem> item;
    if (SUCCEEDED(hr)) hr = SHCreateItemFromParsingName(plain.c_str(), nullptr, IID_IShellItem, item.put_void());
    if (SUCCEEDED(hr)) hr = op->DeleteItem(item.get(), nullptr);
    // DeleteItem only queues the work; nothing leaves its folder until this call.
    if (SUCCEEDED(hr)) hr = op->PerformOperations();
    if (missing_in_shell(hr)) return recycle_old_way(plain);
    if (FAILED(hr)) return std::unexpected("recycle failed: " + win32::hresult_text(hr));
    // PerformOperations can report success although the work was stopped, so this is asked
    // separately.
    BOOL aborted = FALSE;
    if (SUCCEEDED(op->GetAnyOperationsAborted(&aborted)) && aborted) {
      return std::unexpected("recycle failed: the operation was cancelled");
    }
    return {};
  }
};

}  // namespace

// Built on first use and shared by all callers; the class has no data members of its own.
ShellActions& system_shell_actions() {
  static Win32ShellActions actions;
  return actions;
}

// Quotes one argument so that the usual Windows splitting of a command line gives it back
// unchanged. An empty argument becomes a pair of quotes, as it would otherwise vanish.
std::wstring win32::quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  // Backslashes are special only in front of a quote, so a run of them is held back until the next
  // character is known.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Doubling keeps the run literal and the extra one escapes the quote: one backslash before a
      // quote becomes three.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // A run at the end stands before the closing quote, so it is doubled too; otherwise it would
  // escape that quote.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace quorvantel::platform
