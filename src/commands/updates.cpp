/*
 * Links two commands through the pending-update slot in AppState: a finished check overwrites the
 * slot and an install empties it. A check must therefore find something before an install can run,
 * and a found update serves at most one attempt. Both commands hand their work to spawn_blocking
 * and answer through a responder moved into the completion callback. Errors travel up as strings
 * that tell which step failed.
 */
#include "commands/updates.hpp"

#include "service_settings.hpp"
#include "state/app_state.hpp"
#include "util/url.hpp"

namespace quorvantel::commands {
namespace updater = modules::updater;

namespace {

constexpr std::string_view kNoPending = "no pending update; call check_for_update first";

// Plain concatenation, not a format call, so the doubled braces stay in the text as written:
// channel "beta" gives a path that begins /api/updates/beta/{{target}}.
std::string endpoint(std::string_view origin, std::string_view channel) {
  return std::string(origin) + "/api/updates/" + std::string(channel) + "/{{target}}/{{arch}}/latest.json";
}

}  // namespace

UpdateService product_update_service() {
  const auto& s = service_settings();
  UpdateService service;
  service.webapp_origin = s.webapp_origin;
  service.api_origin = s.api_origin;
  service.current_version = QV_VERSION;
  service.target = updater::this_target(s.installer_kind);
  service.transport.public_key = s.update_pubkey;
  service.transport.ca_file = s.tls_ca_file;
  service.transport.user_agent = "quorvantel-updater/" QV_VERSION;
  return service;
}

std::expected<state::UpdateCheckResult, std::string> run_update_check(state::AppState& state,
                                                                      const UpdateService& service) {
  preferences::UpdateChannel channel_value;
  {
    // Only the channel is copied out, and prefs ends with this block, so it is not held during the
    // network request below.
    const auto prefs = state.preferences->get();
    channel_value = prefs->updates.channel;
  }
  const std::string_view channel = channel_value == preferences::UpdateChannel::beta ? "beta" : "stable";

  auto primary = util::parse_url(endpoint(service.webapp_origin, channel));
  if (!primary) return std::unexpected("invalid updater endpoint: " + primary.error());
  // Parsed before any request is made, so a malformed fallback fails the check even if the primary
  // would have answered.
  auto fallback = util::parse_url(endpoint(service.api_origin, channel));
  if (!fallback) return std::unexpected("invalid updater fallback endpoint: " + fallback.error());

  updater::UpdaterBuilder builder(service.current_version, service.target, service.transport);
  if (auto set = builder.endpoints({*primary, *fallback}); !set)
    return std::unexpected("updater builder endpoints: " + set.error());
  if (auto added = builder.header("X-Quorvantel-Channel", std::string(channel)); !added)
    return std::unexpected("updater header: " + added.error());
  auto built = builder.build();
  if (!built) return std::unexpected("updater build: " + built.error());
  auto found = built->check();
  if (!found) return std::unexpected("updater check: " + found.error());

  state::UpdateCheckResult result;
  // The fields are copied here because the move into the slot below takes the found update's
  // contents.
  if (*found) {
    result.available = true;
    result.version = (*found)->version;
    result.date = (*found)->date;
    result.notes = (*found)->notes;
  }
  {
    std::lock_guard lock(state.pending_update->mutex);
    // An empty result is stored too, so a check that finds nothing discards an older pending
    // update. A failed check has already returned and leaves the slot as it was.
    state.pending_update->value = std::move(*found);
  }
  return result;
}

std::expected<void, std::string> run_update_install(const shell::App& app, state::AppState& state,
                                                    const std::filesystem::path& temp_root,
                                                    const updater::InstallSeams& seams) {
  std::optional<updater::FoundUpdate> found;
  {
    std::lock_guard lock(state.pending_update->mutex);
    // Swapping with an empty optional takes the update and clears the slot under one lock, so of
    // two installs at once only one gets it and the other returns kNoPending. A failed install
    // does not put it back; another check has to fill the slot.
    found.swap(state.pending_update->value);
  }
  if (!found) return std::unexpected(std::string(kNoPending));

  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  const updater::ChunkFn on_chunk = [&](std::uint64_t length, std::optional<std::uint64_t> announced) {
    downloaded += length;
    // Keeps the first nonzero announced length; the total stays 0 while none is announced. Chunks
    // of 400 and 600 bytes announced as 1000 report 400 of 1000, then 1000 of 1000.
    if (total == 0) total = announced.value_or(0);
    app.emit("update-download-progress", state::UpdateDownloadProgress::to_json(downloaded, total));
  };
  auto installed = updater::download_and_install(*found, temp_root, on_chunk, {}, seams);
  if (!installed) return std::unexpected("install: " + installed.error());
  return {};
}

void check_for_update(Call& call) {
  auto state = call.state;
  call.app.spawn_blocking([state, service = product_update_service()] { return run_update_check(*state, service); },
                          [responder = std::move(call.responder)](auto joined) mutable {
                            // The outer result tells whether the job itself completed, the inner
                            // one whether the check succeeded, so the outer must be tested before
                            // it is dereferenced.
                            if (!joined) return responder.reject("updater check: " + joined.error());
                            if (!*joined) return responder.reject(std::move(joined->error()));
                            responder.resolve(json::to_json(**joined));
                          });
}

void install_pending_update(Call& call) {
  auto state = call.state;
  auto temp = call.app.temp_dir();
  // Has to come before the responder is moved into the callback below, since this failure is
  // answered through the call.
  if (!temp) return call.fail("install: " + temp.error());
  const shell::App app = call.app;
  // The product's restart and exit replace this process, so nothing after them runs.
  auto seams = updater::product_seams([state] { state::drain_pending_writes(*state); });
  call.app.spawn_blocking(
      [app, state, temp_root = *temp, seams = std::move(seams)] { return run_update_install(app, *state, temp_root, seams); },
      [responder = std::move(call.responder)](auto joined) mutable {
        if (!joined) return responder.reject("install: " + joined.error());
        if (!*joined) return responder.reject(std::move(joined->error()));
        responder.resolve("null");
      });
}

}  // namespace quorvantel::commands
