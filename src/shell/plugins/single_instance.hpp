#pragma once
// One running instance per user. A second launch hands its arguments and working folder to
// the running instance and ends (its app's run returns 0 without starting); the running
// instance gets `on_second_instance` on its main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/plugin.hpp"

namespace quorvantel::shell::detail {
class InstanceChannel;
}

namespace quorvantel::shell::plugins {

struct SecondLaunch {
  std::vector<std::string> args;
  std::string cwd;
};

using SecondInstanceFn = std::function<void(App&, const SecondLaunch&)>;

class SingleInstance final : public Plugin {
 public:
  // `endpoint` empty: this user's endpoint of the platform (tests give their own).
  explicit SingleInstance(SecondInstanceFn on_second_instance, std::string endpoint = {});
  ~SingleInstance() override;
  std::string_view name() const override { return "single-instance"; }
  // An endpoint that cannot be made is logged and the app runs without the guard.
  Result<void> setup(App& app) override;

  static std::string encode(const SecondLaunch& launch);
  static SecondLaunch decode(std::string_view message);

 private:
  SecondInstanceFn callback_;
  std::string endpoint_;
  std::unique_ptr<detail::InstanceChannel> channel_;
};

}  // namespace quorvantel::shell::plugins
