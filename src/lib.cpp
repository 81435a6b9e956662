#include "lib.hpp"

#include <cstdio>

namespace quorvantel {

int run() {
  // The application shell arrives with the start-up work; until then the program says who it is.
  std::printf("Quorvantel %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
  return 0;
}

}  // namespace quorvantel
