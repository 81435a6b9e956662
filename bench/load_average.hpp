#pragma once
// The machine's one-minute load average, printed beside every figure so a reader can tell a
// busy run from a slow program.

#include <fstream>
#include <string>

namespace quorvantel::bench {

inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  return in >> one ? one : std::string("unknown");
}

}  // namespace quorvantel::bench
