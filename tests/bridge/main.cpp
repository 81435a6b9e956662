// The product's own start, with the test bridge as one more plugin.
#include "bridge_plugin.hpp"
#include "lib.hpp"

int main() {
  quorvantel::RunOptions options;
  options.extra_plugins.push_back(quorvantel::testing::make_bridge_plugin);
  return quorvantel::run(std::move(options));
}
