#pragma once
// A private X display for the desktop tests: one Xvfb per test process (1920 x 1080, 24-bit),
// started on first use and ended when the process ends. DISPLAY points at it afterwards.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace quorvantel::testing {

class PrivateDisplay {
 public:
  // The display name (":N"), or empty when Xvfb could not start.
  static const std::string& ensure() {
    static PrivateDisplay display;
    return display.name_;
  }

 private:
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // The test program ends with _Exit (no atexit handlers): the server ends with it through
    // the parent-death signal, and never holds the test's output pipe open.
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
  }

  pid_t pid_ = 0;
  std::string name_;
};

}  // namespace quorvantel::testing
