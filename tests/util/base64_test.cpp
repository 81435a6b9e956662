/*
 * Checks the encoder on known pairs and the strict decoder on both good and malformed text, where
 * a single flaw must yield no value at all.
 */
#include "util/base64.hpp"

#include <gtest/gtest.h>

namespace quorvantel::util {
namespace {

// The last pair reaches the top of the alphabet: ff fe splits into 63, 63 and 56, giving "//4=".
TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(base64_encode({reinterpret_cast<const std::uint8_t*>(in.data()), in.size()}), want);
  }
}

TEST(Base64, DecodesStrictlyOrNotAtAll) {
  // "Zh==" would also give "f", but its four unused bits are 0001 instead of zero, so it is
  // refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", ""},           {"Zg==", "f"},         {"Zm8=", "fo"},        {"Zm9vYmFy", "foobar"},
      {"//4=", "\xff\xfe"}, {"Zg=", std::nullopt}, {"Zh==", std::nullopt}, {"Z===", std::nullopt},
      {"Zg==Zg==", std::nullopt}, {"Zm9v\n", std::nullopt}, {"Zm-v", std::nullopt}, {"Z=g=", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(base64_decode_strict(in), want) << in;
}

}  // namespace
}  // namespace quorvantel::util
