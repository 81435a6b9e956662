#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/app_folders.hpp"
#include "support/eventually.hpp"

namespace quorvantel {
namespace {

// What was added to the files of `folder` since `sizes` was taken.
std::string appended(const std::filesystem::path& folder, const std::map<std::filesystem::path, std::uintmax_t>& sizes) {
  std::string out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    auto it = sizes.find(entry.path());
    const std::size_t from = it == sizes.end() ? 0 : static_cast<std::size_t>(it->second);
    if (from < all.size()) out += all.substr(from);
  }
  return out;
}

// The shipped program on a machine with no web runtime: it says so in its log and keeps
// running (tray, dock and hooks need no web view).
TEST(WebHostExe, StartsWithoutAWebRuntimeLogsItAndRunsOn) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto exe = std::filesystem::path(std::wstring(self, n)).parent_path().parent_path() / "src" / "quorvantel.exe";
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe.string();

  const auto logs = platform::app_folders("com.quorvantel.desktop").log;
  std::map<std::filesystem::path, std::uintmax_t> sizes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(logs, ec)) sizes[entry.path()] = entry.file_size(ec);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + exe.native() + L"\"";
  ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  const std::string line = "webview: no WebView2 runtime found; web windows stay empty";
  bool seen = false;
  testing::eventually(
      [&] {
        seen = appended(logs, sizes).find(line) != std::string::npos;
        return seen || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
      },
      std::chrono::seconds(90));
  EXPECT_TRUE(seen) << appended(logs, sizes);
  // Still running a while after it said so.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 3000), static_cast<DWORD>(WAIT_TIMEOUT));
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace
}  // namespace quorvantel
