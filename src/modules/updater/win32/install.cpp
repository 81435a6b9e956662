// Starting the downloaded installer through the Windows shell.
#include <windows.h>
#include <shellapi.h>

#include <fstream>

#include "log/log.hpp"
#include "modules/updater/install.hpp"
#include "modules/updater/updater.hpp"
#include "platform/names.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::modules::updater {
namespace {

using platform::win32::widen;

std::string last_error_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n > 0 ? platform::win32::narrow(std::wstring_view(text, n)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) out.pop_back();
  return "error " + std::to_string(code) + (out.empty() ? "" : " (" + out + ")");
}

std::expected<void, std::string> shell_start(const Launch& launch) {
  const std::wstring file = widen(launch.program);
  const std::wstring params = widen(launch.parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = params.empty() ? nullptr : params.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return std::unexpected("cannot start the installer: " + last_error_text(GetLastError()));
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  return {};
}

[[noreturn]] void end_now(int code) {
  log::flush();
  std::fflush(nullptr);
  // As the entry point does: the DLL detach calls could wait on threads still running.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace

Target this_target(std::string_view installer_kind) { return {"windows", "x86_64", std::string(installer_kind)}; }

InstallSeams product_seams(std::function<void()> drain) {
  InstallSeams seams;
  seams.drain_pending_writes = std::move(drain);
  seams.start = shell_start;
  seams.end_process = end_now;
  return seams;
}

std::expected<void, std::string> install_package(Package& package, const InstallSeams& seams) {
  std::string head(kPackageHeadBytes, '\0');
  {
    std::ifstream in(package.file(), std::ios::binary);
    if (!in) return std::unexpected("cannot read the package");
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
  }
  auto kind = package_kind(head);
  if (!kind) return std::unexpected(kind.error());
  if (auto named = package.rename_to(*kind == PackageKind::msi ? "quorvantel-update.msi" : "quorvantel-update.exe");
      !named)
    return std::unexpected("cannot name the package: " + named.error());
  const Launch launch = installer_launch(*kind, platform::path_to_utf8(package.file()));
  if (!seams.start) return std::unexpected("cannot start the installer");
  // The installer may read the state files (or close this program) as soon as it runs, so they
  // are on disk first; what was queued meanwhile is written after the start.
  if (seams.drain_pending_writes) seams.drain_pending_writes();
  if (auto started = seams.start(launch); !started) return std::unexpected(started.error());
  // The installer runs from this folder after the process has gone.
  package.keep();
  log::info(kLogTarget, "updater: installer started ({})", *kind == PackageKind::msi ? "msi" : "program");
  if (seams.drain_pending_writes) seams.drain_pending_writes();
  if (seams.end_process) seams.end_process(0);
  return {};
}

}  // namespace quorvantel::modules::updater
