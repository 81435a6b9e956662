#pragma once
// File contents of the archive benchmarks: text-like, repetitive or random, from a seeded generator.

#include <cstdint>
#include <random>
#include <string>

namespace quorvantel::bench {

// Content of one kind: 0 text-like, 1 repetitive, 2 random (other kinds wrap around).
inline std::string content(std::mt19937_64& gen, std::uint64_t size, int kind) {
  std::string data(size, '\0');
  switch (kind % 3) {
    case 0:
      for (auto& c : data) c = "the quick brown fox jumps over lazy dogs\n"[gen() % 41];
      break;
    case 1:
      for (std::size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k / 512) & 0xFF);
      break;
    default:
      for (auto& c : data) c = static_cast<char>(gen());
  }
  return data;
}

}  // namespace quorvantel::bench
