// The Windows install step under wine: a verified package (here a small test program) is
// started through the shell after the queued state writes have landed, then the end-of-process
// seam is called with 0; a package that is no installer starts nothing.

#include "modules/updater/install.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/command_fixture.hpp"
#include "modules/persistence/persister.hpp"
#include "platform/names.hpp"
#include "support/eventually.hpp"

namespace quorvantel::modules::updater {
namespace {

// Gives an empty string when the file cannot be opened.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class WindowsInstall : public testing::Commands {
 protected:
  // A package folder as the download leaves it: the file is called "package".
  Package package_of(const std::string& bytes) {
    // The folder is the same for each call within a test, so a later package replaces the bytes of
    // an earlier one.
    const auto folder = dir.path() / "quorvantel-update-test";
    std::filesystem::create_directories(folder);
    // The stream closes at the end of this statement, so the bytes are on disk before the Package
    // is made.
    std::ofstream(folder / "package", std::ios::binary) << bytes;
    return Package(folder, folder / "package");
  }
};

TEST_F(WindowsInstall, StartsTheProgramAfterTheQueuedWritesLanded) {
  const auto out = dir.path() / "probe.txt";
  const auto prefs_file = std::filesystem::path(state->persister->folder()) / persistence::kPreferencesFile;
  // With the old file gone, preferences seen by the started program can only come from the write
  // queued below.
  std::filesystem::remove(prefs_file);
  // The started program inherits the environment of this process, and so learns where to write its
  // record and which file to read. Both variables are cleared at the end so that later tests do
  // not see them.
  SetEnvironmentVariableW(L"QV_PROBE_OUT", out.wstring().c_str());
  SetEnvironmentVariableW(L"QV_PROBE_PREFS", prefs_file.wstring().c_str());

  auto prefs = *state->preferences->get();
  prefs.general.stashSlotLimit = 37;
  ASSERT_TRUE(state->persister->queue_save(persistence::kPreferencesFile, prefs));

  Package package = package_of(slurp(QV_INSTALL_PROBE));
  std::vector<std::string> steps;
  // Keeps the real start through the shell. The drain is wrapped to note each call, and only the
  // end of the process is replaced, since the real one would end the test run.
  InstallSeams seams = product_seams([&] {
    steps.push_back("drain");
    state::drain_pending_writes(*state);
  });
  seams.end_process = [&](int code) { steps.push_back("end " + std::to_string(code)); };
  ASSERT_TRUE(install_package(package, seams));
  // One drain comes before the start and one before the end; the start leaves no entry because it
  // is the real one.
  EXPECT_EQ(steps, (std::vector<std::string>{"drain", "drain", "end 0"}));
  // The downloaded file is renamed to the extension of its detected kind, which Windows needs to
  // start it.
  EXPECT_EQ(package.file().filename(), "quorvantel-update.exe");

  // The program runs as a separate process, so its record appears some time after install_package
  // has returned.
  testing::eventually([&] { return std::filesystem::exists(out); });
  const std::string record = slurp(out);
  EXPECT_TRUE(record.starts_with("arguments 0\nprefs {")) << record;
  EXPECT_NE(record.find("\"stashSlotLimit\": 37"), std::string::npos) << record;
  SetEnvironmentVariableW(L"QV_PROBE_OUT", nullptr);
  SetEnvironmentVariableW(L"QV_PROBE_PREFS", nullptr);
}

TEST_F(WindowsInstall, AnMsiGoesToMsiexecAndOtherBytesStartNothing) {
  std::string msi("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  msi.resize(1024, '\0');
  std::vector<std::string> steps;
  // All three seams are replaced, so nothing is really started and the list shows the complete
  // order.
  InstallSeams seams;
  seams.drain_pending_writes = [&] { steps.push_back("drain"); };
  seams.end_process = [&](int code) { steps.push_back("end " + std::to_string(code)); };
  seams.start = [&](const Launch& launch) -> std::expected<void, std::string> {
    steps.push_back(launch.program + " " + launch.parameters);
    return {};
  };
  {
    Package package = package_of(msi);
    ASSERT_TRUE(install_package(package, seams));
    const std::string file = platform::path_to_utf8(package.file());
    EXPECT_TRUE(file.ends_with("\\quorvantel-update.msi")) << file;
    EXPECT_EQ(steps, (std::vector<std::string>{"drain", "msiexec.exe /i \"" + file + "\" /passive", "drain", "end 0"}));
  }
  steps.clear();
  {
    Package package = package_of("#!/bin/sh\necho not an installer\n");
    auto installed = install_package(package, seams);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "the package is neither a Windows Installer package nor a program");
    // The kind is checked before the first drain, so a refused package leaves no step at all.
    EXPECT_TRUE(steps.empty());
  }
  // A start the shell refuses ends nothing.
  steps.clear();
  {
    Package package = package_of(msi);
    // This start records nothing. The single drain left in the list is the one before it; the
    // second drain and the end of the process must not follow a failed start.
    seams.start = [](const Launch&) -> std::expected<void, std::string> { return std::unexpected("refused"); };
    auto installed = install_package(package, seams);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "refused");
    EXPECT_EQ(steps, (std::vector<std::string>{"drain"}));
  }
}

}  // namespace
}  // namespace quorvantel::modules::updater
