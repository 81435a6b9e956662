#include <cstdio>
#include <cstdlib>

#include "lib.hpp"
#include "log/log.hpp"

// Detached threads run until the process ends: leave without running static destructors
// under them, once the exit path has drained the pending writes and the log is flushed.
int main(int argc, char** argv) {
  const int code = quorvantel::run_with_argument(argc > 1 ? argv[1] : "");
  quorvantel::log::flush();
  std::fflush(nullptr);
  std::_Exit(code);
}
