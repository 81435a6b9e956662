/*
 * Claims an endpoint at setup, then either keeps the channel to hear of later launches or hands
 * this launch over and asks the app to exit. The launch travels as a JSON object that encode
 * writes before the claim and decode reads in the running instance.
 */
#include "shell/plugins/single_instance.hpp"

#include <filesystem>

#include "json/value.hpp"
#include "log/log.hpp"
#include "shell/instance_channel.hpp"

namespace quorvantel::shell::plugins {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::shell";
}

SingleInstance::SingleInstance(SecondInstanceFn on_second_instance, std::string endpoint)
    : callback_(std::move(on_second_instance)), endpoint_(std::move(endpoint)) {}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::encode(const SecondLaunch& launch) {
  return json::dump(json::Value{{"args", launch.args}, {"cwd", launch.cwd}});
}

// A message that does not read is still a launch: the running instance comes forward.
SecondLaunch SingleInstance::decode(std::string_view message) {
  SecondLaunch out;
  auto v = json::parse(message);
  if (!v || !v->is_object()) return out;
  // Each field is read on its own, and wrong types are skipped: {"args":["a",1],"cwd":5} gives the
  // one argument "a" and an empty folder.
  if (auto it = v->find("args"); it != v->end() && it->is_array()) {
    for (const auto& a : *it) {
      if (a.is_string()) out.args.push_back(a.get<std::string>());
    }
  }
  if (auto it = v->find("cwd"); it != v->end() && it->is_string()) out.cwd = it->get<std::string>();
  return out;
}

Result<void> SingleInstance::setup(App& app) {
  const std::string endpoint = endpoint_.empty() ? detail::default_instance_endpoint(app) : endpoint_;
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  // A working folder that cannot be read is sent as an empty string; the claim goes on.
  const std::string message = encode({detail::process_arguments(), ec ? std::string() : cwd.string()});

  WeakApp weak = app.downgrade();
  SecondInstanceFn callback = callback_;
  auto claimed = detail::claim_instance(endpoint, message, [weak, callback](std::string bytes) {
    // The weak handle keeps this handler from holding the app alive; a message that comes after
    // the app has gone is dropped.
    auto running = weak.lock();
    if (!running || !callback) return;
    log::info(kTarget, "single instance: a second launch handed over");
    running->run_on_main([app = *running, callback, launch = decode(bytes)]() mutable { callback(app, launch); });
  });
  if (!claimed) {
    log::warn(kTarget, "single instance: running without the guard: {}", claimed.error());
    return {};
  }
  // A null channel is no error: it means another instance holds the endpoint.
  if (!*claimed) {
    log::info(kTarget, "single instance: handed over to the running instance");
    app.exit(0);
    return {};
  }
  channel_ = std::move(*claimed);
  return {};
}

}  // namespace quorvantel::shell::plugins
