// The test program's entry. Like the product, tests leave detached threads running (pools,
// jobs, engines started by whole-app tests); the process ends without running static
// destructors under them, after the leak check where the sanitizers are on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {
constexpr int kAllSkipped = 77;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  if (__lsan_do_recoverable_leak_check() != 0 && result == 0) result = 1;
#endif
  // A run whose every case skipped itself tells ctest so (its SKIP_RETURN_CODE), not "passed".
  const auto& run = *::testing::UnitTest::GetInstance();
  if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
    result = kAllSkipped;
#if defined(_WIN32)
  // The C runtime's exit still runs the DLL detach calls under the threads left running;
  // ending the process outright skips them.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
#endif
  std::_Exit(result);
}
