// The build's service settings are usable as they stand.

#include "service_settings.hpp"

#include <gtest/gtest.h>

#include "util/url.hpp"

namespace quorvantel {
namespace {

TEST(ServiceSettings, OriginsAreBareHttpsOriginsAndTheKeyHasItsLength) {
  const auto& s = service_settings();
  for (std::string_view origin : {s.webapp_origin, s.api_origin, s.updates_origin}) {
    auto url = util::parse_url(origin);
    ASSERT_TRUE(url) << origin;
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->origin(), origin);
  }
  EXPECT_EQ(s.update_pubkey.size(), 152u);
}

}  // namespace
}  // namespace quorvantel
